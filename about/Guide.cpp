/*
 * Locates the shipped user guide and picks what the About link and the update buttons open. A
 * built-in address is used when its text is not empty; otherwise a file URL to the guide found by
 * GuidePath is used. GuidePath checks two places relative to the executable and returns the first
 * existing file as a canonical native path.
 */
#include "about/Guide.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include "about/AboutTexts.h"
#include "platform/ExecutablePath.h"
#include "platform/Folders.h"

namespace imbrix {
namespace {

std::string GuideUrl(const char* fragment) {
  const std::string path = GuidePath(ExecutablePath());
  // When no guide is found, HomeAddress and UpdateAddress give an empty text.
  if (path.empty()) return {};
  QUrl url = QUrl::fromLocalFile(QFile::decodeName(QByteArray::fromStdString(path)));
  // UpdateAddress passes "versions", which gives a URL ending in guide.html#versions.
  if (fragment != nullptr) url.setFragment(fragment);
  return url.toString().toStdString();
}

}  // namespace

std::string GuidePath(const std::string& executablePath) {
  const auto slash = executablePath.rfind(kPathSeparator);
  const std::string folder =
      slash == std::string::npos ? std::string(".") : executablePath.substr(0, slash);
  const std::string separator(1, kPathSeparator);
  // The candidates are tried in order, so a guide beside the executable wins over
  // ../share/doc/imbrix/guide.html.
  for (const std::string& candidate : {folder + separator + "guide.html",
                                       folder + separator + ".." + separator + "share" + separator +
                                           "doc" + separator + "imbrix" + separator + "guide.html"})
    if (const QFileInfo info(QFile::decodeName(QByteArray::fromStdString(candidate)));
        info.isFile())
      return QFile::encodeName(QDir::toNativeSeparators(info.canonicalFilePath())).toStdString();
  return {};
}

std::string HomeAddress() {
  return *HomePageAddress != '\0' ? HomePageAddress : GuideUrl(nullptr);
}

std::string UpdateAddress() {
  return *UpdatePageAddress != '\0' ? UpdatePageAddress : GuideUrl("versions");
}

std::string HomeCaption() {
  return *HomePageAddress != '\0' ? HomePageAddress : "Imbrix guide";
}

}  // namespace imbrix
