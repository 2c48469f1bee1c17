#include "common/FileSystemFixture.h"

#include <zip.h>

#include "core/ReaderStream.h"

void FileSystemFixture::SetUp() {
  fileSystem = FileSystem::Create();
  fileSystem->SetBasePath(temp.Path("").c_str());
  fileSystem->SetUserPath(temp.Path("user/").c_str());
}

void FileSystemFixture::TearDown() { delete fileSystem; }

void FileSystemFixture::WriteZip(const std::string& name,
                                 const std::vector<std::pair<std::string, std::string>>& members) {
  temp.Write(name, "");
  WriteZipFile(temp.Path(name), members);
}

void WriteZipFile(const std::string& path, const std::vector<std::pair<std::string, std::string>>& members) {
  zipFile zip = zipOpen(path.c_str(), APPEND_STATUS_CREATE);
  ASSERT_NE(zip, nullptr);
  for (const auto& [member, bytes] : members) {
    zip_fileinfo info{};
    ASSERT_EQ(zipOpenNewFileInZip(zip, member.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                                  Z_DEFAULT_COMPRESSION),
              ZIP_OK);
    ASSERT_EQ(zipWriteInFileInZip(zip, bytes.data(), unsigned(bytes.size())), ZIP_OK);
    ASSERT_EQ(zipCloseFileInZip(zip), ZIP_OK);
  }
  ASSERT_EQ(zipClose(zip, nullptr), ZIP_OK);
}

std::string FileSystemFixture::ReadAll(ReaderStream* reader) {
  std::string bytes;
  if (!reader) return "<null>";
  for (int c; (c = reader->GetChar()) != -1;) bytes.push_back(char(c));
  delete reader;
  return bytes;
}
