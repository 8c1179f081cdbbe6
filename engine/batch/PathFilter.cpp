#include "engine/batch/PathFilter.h"

#include <algorithm>
#include <vector>

#include "platform/Folders.h"

namespace imbrix {
namespace {

// Names compare as the system's file names do: case and all on Linux, case folded on Windows,
// where "IMG_0001.JPG" is the file "*.jpg" is meant for.
char Folded(char c) {
  if (kNamesIgnoreCase && c >= 'A' && c <= 'Z') return static_cast<char>(c - 'A' + 'a');
  return c;
}

// One element of a pattern.
struct Token {
  enum Kind { Literal, AnyOne, Star, DoubleStar, Set } kind = Literal;
  char c = 0;            // Literal
  std::string_view set;  // Set: what stands between the brackets
  bool negated = false;  // Set: "[!...]" or "[^...]"
};

std::vector<Token> Tokens(std::string_view pattern) {
  std::vector<Token> tokens;
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    Token token;
    const char c = pattern[i];
    if (c == '*') {
      token.kind =
          i + 1 < pattern.size() && pattern[i + 1] == '*' ? Token::DoubleStar : Token::Star;
      while (i + 1 < pattern.size() && pattern[i + 1] == '*') ++i;
    } else if (c == '?') {
      token.kind = Token::AnyOne;
    } else if (c == '[') {
      std::size_t from = i + 1;
      const bool negated = from < pattern.size() && (pattern[from] == '!' || pattern[from] == '^');
      if (negated) ++from;
      // A "]" right after the opening belongs to the set.
      const std::size_t close = pattern.find(']', from + 1);
      if (from >= pattern.size() || close == std::string_view::npos) {
        token.c = c;  // a bracket that never closes is itself
      } else {
        token.kind = Token::Set;
        token.set = pattern.substr(from, close - from);
        token.negated = negated;
        i = close;
      }
    } else {
      token.c = c;
    }
    tokens.push_back(token);
  }
  return tokens;
}

bool InSet(const Token& token, char c) {
  if (c == '/') return false;
  bool found = false;
  const std::string_view set = token.set;
  for (std::size_t i = 0; i < set.size(); ++i) {
    char low = set[i], high = low;
    if (i + 2 < set.size() && set[i + 1] == '-') {
      high = set[i + 2];
      i += 2;
    }
    if (Folded(low) <= Folded(c) && Folded(c) <= Folded(high)) found = true;
  }
  return found != token.negated;
}

// The whole of text against the whole of the pattern (anyStart: or against any end of text that
// follows a "/"), by the set of pattern positions that the text read so far can reach: each
// character moves every position once, so a match costs at most the pattern's length times the
// text's, and no pattern or path can take longer.
bool Matches(std::string_view pattern, std::string_view text, bool anyStart) {
  const std::vector<Token> tokens = Tokens(pattern);
  const std::size_t n = tokens.size();
  std::vector<char> now(n + 1, 0), next(n + 1, 0);
  // A star may match nothing: where it is reached, so is what follows it.
  const auto close = [&tokens, n](std::vector<char>& reached) {
    for (std::size_t i = 0; i < n; ++i)
      if (reached[i] && (tokens[i].kind == Token::Star || tokens[i].kind == Token::DoubleStar))
        reached[i + 1] = 1;
  };
  now[0] = 1;
  close(now);
  for (const char c : text) {
    std::fill(next.begin(), next.end(), 0);
    for (std::size_t i = 0; i < n; ++i) {
      if (!now[i]) continue;
      const Token& token = tokens[i];
      switch (token.kind) {
        case Token::Star:
          if (c != '/') next[i] = 1;
          break;
        case Token::DoubleStar:
          next[i] = 1;
          break;
        case Token::AnyOne:
          if (c != '/') next[i + 1] = 1;
          break;
        case Token::Set:
          if (InSet(token, c)) next[i + 1] = 1;
          break;
        case Token::Literal:
          if (Folded(token.c) == Folded(c)) next[i + 1] = 1;
          break;
      }
    }
    if (anyStart && c == '/') next[0] = 1;
    close(next);
    now.swap(next);
  }
  return now[n] != 0;
}

}  // namespace

bool PatternMatches(std::string_view pattern, std::string_view relativePath, bool isFolder) {
  if (pattern.ends_with('/')) {
    if (!isFolder) return false;
    pattern.remove_suffix(1);
  }
  if (pattern.starts_with('/')) return Matches(pattern.substr(1), relativePath, false);
  if (pattern.find('/') == std::string_view::npos && pattern.find("**") == std::string_view::npos) {
    const auto slash = relativePath.rfind('/');
    return Matches(pattern,
                   slash == std::string_view::npos ? relativePath : relativePath.substr(slash + 1),
                   false);
  }
  return Matches(pattern, relativePath, true);
}

bool PathFilter::TakesFolder(std::string_view relativePath) const {
  for (const std::string& pattern : Exclude)
    if (PatternMatches(pattern, relativePath, true)) return false;
  return true;
}

bool PathFilter::TakesFile(std::string_view relativePath) const {
  for (const std::string& pattern : Exclude)
    if (PatternMatches(pattern, relativePath, false)) return false;
  if (Include.empty()) return true;
  for (const std::string& pattern : Include)
    if (PatternMatches(pattern, relativePath, false)) return true;
  return false;
}

}  // namespace imbrix
