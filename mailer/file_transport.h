// For local runs without a mail server: each mail becomes an .eml file in a
// folder (the label names it, "job-17.eml"), which any mail program opens.
// The file appears complete or not at all (written aside, then renamed).
#pragma once

#include <string>

#include "mail_transport.h"

namespace stempeluhr {

class FileTransport : public MailTransport {
 public:
  explicit FileTransport(std::string directory) : directory_(std::move(directory)) {}
  SendResult Send(const Envelope& envelope, const std::string& message) override;

 private:
  std::string directory_;
};

}  // namespace stempeluhr
