// A folder of a test's own: a unique name under the temporary folder the run was given ($TMPDIR), removed
// with all it holds when the object goes. Two runs of a test binary that share a temporary folder never
// meet in it.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <system_error>

class QScratchFolder {
 public:
  explicit QScratchFolder(const std::string& stem = "qtest") {
    std::string tmpl = (std::filesystem::temp_directory_path() / (stem + "-XXXXXX")).string();
    if (::mkdtemp(tmpl.data()) == nullptr) throw std::runtime_error("cannot make a folder like " + tmpl);
    m_path = tmpl;
  }
  ~QScratchFolder() {
    std::error_code ec;
    std::filesystem::remove_all(m_path, ec);
  }
  QScratchFolder(const QScratchFolder&) = delete;
  QScratchFolder& operator=(const QScratchFolder&) = delete;

  const std::filesystem::path& Path() const { return m_path; }
  std::filesystem::path operator/(const std::string& name) const { return m_path / name; }

 private:
  std::filesystem::path m_path;
};
