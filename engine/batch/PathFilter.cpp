#include "engine/batch/PathFilter.h"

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

// The whole of text against the whole of the pattern, by the table of which pattern ends match
// which text ends: no backtracking, so no pattern can take long.
bool Matches(std::string_view pattern, std::string_view text) {
  const std::vector<Token> tokens = Tokens(pattern);
  const std::size_t n = tokens.size(), m = text.size();
  std::vector<char> match((n + 1) * (m + 1), 0);
  const auto at = [&](std::size_t i, std::size_t j) -> char& { return match[i * (m + 1) + j]; };
  at(n, m) = 1;
  for (std::size_t i = n; i-- > 0;) {
    const Token& token = tokens[i];
    for (std::size_t j = m + 1; j-- > 0;) {
      const bool more = j < m;
      switch (token.kind) {
        case Token::Star:
          at(i, j) = at(i + 1, j) || (more && text[j] != '/' && at(i, j + 1));
          break;
        case Token::DoubleStar:
          at(i, j) = at(i + 1, j) || (more && at(i, j + 1));
          break;
        case Token::AnyOne:
          at(i, j) = more && text[j] != '/' && at(i + 1, j + 1);
          break;
        case Token::Set:
          at(i, j) = more && InSet(token, text[j]) && at(i + 1, j + 1);
          break;
        case Token::Literal:
          at(i, j) = more && Folded(token.c) == Folded(text[j]) && at(i + 1, j + 1);
          break;
      }
    }
  }
  return at(0, 0) != 0;
}

}  // namespace

bool PatternMatches(std::string_view pattern, std::string_view relativePath, bool isFolder) {
  if (pattern.ends_with('/')) {
    if (!isFolder) return false;
    pattern.remove_suffix(1);
  }
  if (pattern.starts_with('/')) return Matches(pattern.substr(1), relativePath);
  if (pattern.find('/') == std::string_view::npos && pattern.find("**") == std::string_view::npos) {
    const auto slash = relativePath.rfind('/');
    return Matches(pattern,
                   slash == std::string_view::npos ? relativePath : relativePath.substr(slash + 1));
  }
  for (std::size_t from = 0;;) {
    if (Matches(pattern, relativePath.substr(from))) return true;
    from = relativePath.find('/', from);
    if (from == std::string_view::npos) return false;
    ++from;
  }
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
