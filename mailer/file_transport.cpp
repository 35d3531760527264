/*
 * Writes each composed mail to an .eml file in the configured folder, named by the envelope's
 * label: first as a .part file, then renamed into place. A write or rename failure is reported as
 * temporary; success as sent.
 */
#include "file_transport.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace stempeluhr {

SendResult FileTransport::Send(const Envelope& envelope, const std::string& message) {
  std::error_code error;
  // The error is left unchecked: a folder that cannot be created shows up as the write failure
  // below.
  std::filesystem::create_directories(directory_, error);
  const std::string path = directory_ + "/" + envelope.label + ".eml";
  const std::string partial = path + ".part";
  {
    std::ofstream out(partial, std::ios::binary | std::ios::trunc);
    out << message;
    if (!out.flush()) {
      // The folder can be fixed by the operator: worth another try later.
      return {SendStatus::kTemporary, "cannot write " + partial + ": " + std::strerror(errno)};
    }
  }
  if (std::rename(partial.c_str(), path.c_str()) != 0) {
    return {SendStatus::kTemporary, "cannot rename to " + path + ": " + std::strerror(errno)};
  }
  return {SendStatus::kSent, "written to " + path};
}

}  // namespace stempeluhr
