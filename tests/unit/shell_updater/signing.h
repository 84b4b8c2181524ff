// Key pairs and signatures made at test time with Debian's minisign, so the
// checks run against the real tool's output. Nothing secret is committed.
#pragma once

#include <sodium.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

namespace norla::test {

inline std::string read_text(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

inline void write_text(const std::filesystem::path& path, std::string_view text) {
  std::ofstream(path, std::ios::binary).write(text.data(), static_cast<std::streamsize>(text.size()));
}

inline std::string base64(std::string_view bytes) {
  std::string out(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                    sodium_base64_VARIANT_ORIGINAL);
  out.pop_back();  // the terminating NUL
  return out;
}

inline bool have_minisign() { return std::system("minisign -v >/dev/null 2>&1") == 0; }

// A minisign key pair without a password, in its own folder.
class SigningKey {
 public:
  explicit SigningKey(const std::filesystem::path& dir) : dir_(dir) {
    std::filesystem::create_directories(dir_);
    std::string cmd = "minisign -G -f -W -p '" + pub().string() + "' -s '" + sec().string() + "' </dev/null >/dev/null 2>&1";
    ok_ = std::system(cmd.c_str()) == 0;
  }
  bool ok() const { return ok_; }
  std::filesystem::path pub() const { return dir_ / "minisign.pub"; }
  std::filesystem::path sec() const { return dir_ / "minisign.key"; }
  // The updater's key setting: the public key file, base64-encoded.
  std::string setting() const { return base64(read_text(pub())); }

  // The .minisig text for the file; legacy gives the unhashed "Ed" form,
  // no trusted comment minisign's own ("timestamp:… file:… hashed").
  std::string sign(const std::filesystem::path& file, bool legacy = false,
                   const std::optional<std::string>& trusted_comment = "norla 0.7.0") const {
    auto sig = dir_ / (file.filename().string() + (legacy ? ".legacy" : "") + ".minisig");
    std::string cmd = std::string("minisign -S ") + (legacy ? "-l " : "") + "-s '" + sec().string() + "' -m '" +
                      file.string() + "' -x '" + sig.string() + "'" +
                      (trusted_comment ? " -t '" + *trusted_comment + "'" : "") + " </dev/null >/dev/null 2>&1";
    if (std::system(cmd.c_str()) != 0) return {};
    return read_text(sig);
  }

 private:
  std::filesystem::path dir_;
  bool ok_ = false;
};

// A fresh folder under the system's temporary folder, removed at the end.
class TempDir {
 public:
  TempDir() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "norla-test-XXXXXX").string();
    path_ = ::mkdtemp(tmpl.data()) ? std::filesystem::path(tmpl) : std::filesystem::path();
  }
  ~TempDir() {
    std::error_code ec;
    if (!path_.empty()) std::filesystem::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

}  // namespace norla::test
