/*
 * Answers questions about a path from the file system and the toolkit's icons. SHGetFileInfo turns
 * the path into UTF-8, checks it with stat and then fills the parts of the caller's structure that
 * the flags ask for. Attributes may need a scan of the folder for subfolders, and an icon is
 * centred on a transparent square before it becomes a handle.
 */
#include "ShellIcons.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QPainter>
#include <QStyle>

#include "GdiQt.h"
#include "WndImpl.h"

namespace {

// A folder with at least one folder inside (symbolic links to folders count).
bool HasSubfolder(const std::string& path) {
  DIR* d = ::opendir(path.c_str());
  if (!d) return false;
  bool found = false;
  while (dirent* e = ::readdir(d)) {
    const std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    if (e->d_type == DT_DIR) {
      found = true;
    } else if (e->d_type == DT_LNK || e->d_type == DT_UNKNOWN) {
      // stat follows links and settles entries whose type the file system left open; a dangling
      // link fails here and is passed over.
      struct stat st {};
      found = ::stat((path + "/" + name).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    }
    if (found) break;
  }
  ::closedir(d);
  return found;
}

QIcon IconOf(const QFileInfo& info, bool folder) {
  static QFileIconProvider* provider = new QFileIconProvider;
  QIcon icon = provider->icon(info);
  if (icon.isNull() || icon.availableSizes().isEmpty())
    icon = QApplication::style()->standardIcon(folder ? QStyle::SP_DirIcon : QStyle::SP_FileIcon);
  return icon;
}

}  // namespace

DWORD_PTR SHGetFileInfo(LPCWSTR pszPath, DWORD, SHFILEINFOW* psfi, UINT, UINT uFlags) {
  if (!pszPath || !*pszPath) return 0;
  const std::string path = CString(pszPath).ToUtf8();
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return 0;
  // Without a structure the call only tests that the path exists.
  if (!psfi) return 1;
  *psfi = SHFILEINFOW{};
  const bool folder = S_ISDIR(st.st_mode);
  const QFileInfo info(QString::fromStdString(path));
  if (uFlags & SHGFI_DISPLAYNAME) {
    QString name = info.fileName();
    // The root "/" has no file name, so the path itself is shown.
    if (name.isEmpty()) name = QString::fromStdString(path);
    QCopyText(name, psfi->szDisplayName, MAX_PATH);
  }
  if (uFlags & SHGFI_ATTRIBUTES) {
    DWORD a = SFGAO_FILESYSTEM;
    if (folder) a |= SFGAO_FOLDER;
    if (folder && HasSubfolder(path)) a |= SFGAO_HASSUBFOLDER;
    if (::access(path.c_str(), W_OK) != 0) a |= SFGAO_READONLY;
    if (info.fileName().startsWith(u'.')) a |= SFGAO_HIDDEN | SFGAO_GHOSTED;
    struct stat lst {};
    // The stat above followed a link to its target, so lstat is needed to see the link itself.
    if (::lstat(path.c_str(), &lst) == 0 && S_ISLNK(lst.st_mode)) a |= SFGAO_LINK;
    psfi->dwAttributes = a;
  }
  if (uFlags & SHGFI_ICON) {
    QEnsureApplication();
    const int size = (uFlags & SHGFI_SMALLICON) ? 16 : 48;
    const QIcon icon = IconOf(info, folder);
    QImage image = icon.pixmap(size, size, QIcon::Normal, (uFlags & SHGFI_OPENICON) ? QIcon::On : QIcon::Off).toImage();
    if (image.size() != QSize(size, size))
      image = image.scaled(size, size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    QImage square(size, size, QImage::Format_ARGB32);
    square.fill(Qt::transparent);
    {
      // An image of 48 x 32 in a square of 48 lands at (0, 8). The inner block ends the painter
      // before the square is used.
      QPainter p(&square);
      p.drawImage((size - image.width()) / 2, (size - image.height()) / 2, image);
    }
    psfi->hIcon = QGdiIconFromImage(square, TRUE, 0, 0);
  }
  return 1;
}
