/*
 * Sends one finished mail over SMTP through libcurl's easy interface and turns the outcome into a
 * SendStatus and a message an operator can act on. Send builds a fresh handle for each mail and
 * streams the message through ReadUpload. Through OnDebug it records the last command and the last
 * reply into an SmtpExchange. After the transfer, ClassifySmtpResult decides between sent,
 * temporary and permanent; only on failure does SmtpFailureText combine the TLS verify result, the
 * exchange and libcurl's message into one text. The URL helpers rewrite the configured URL so that
 * libcurl greets with the EHLO name, and extract the host for the loopback check.
 */
#include "smtp_transport.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <memory>

#include "shell/app_error.h"
#include "shell/ascii.h"

namespace stempeluhr {
namespace {

// libcurl's global set-up runs once, before the first handle.
void InitCurlOnce() {
  // A function-local static is initialised once, even with concurrent callers, so a failed init is
  // remembered and every later constructor throws without retrying.
  static const bool done = [] { return curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK; }();
  if (!done) throw AppError("libcurl could not be initialised");
}

struct SlistDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
struct EasyDeleter {
  void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};

// `data` must outlive the transfer; `offset` counts the bytes already handed to libcurl.
struct Upload {
  const std::string* data;
  std::size_t offset = 0;
};

std::size_t ReadUpload(char* buffer, std::size_t size, std::size_t count, void* user) {
  auto* upload = static_cast<Upload*>(user);
  // Copies no more than the buffer holds; once `offset` reaches the end it returns 0, which
  // libcurl takes as the end of the upload. Example: a 100000-byte mail with a 65536-byte buffer
  // gives 65536, then 34464, then 0.
  const std::size_t n = std::min(size * count, upload->data->size() - upload->offset);
  std::memcpy(buffer, upload->data->data() + upload->offset, n);
  upload->offset += n;
  return n;
}

// Follows the exchange through libcurl's debug hook: the first word of each
// command (never the rest, which may be a login) and each reply line.
int OnDebug(CURL*, curl_infotype type, char* data, std::size_t size, void* user) {
  auto* exchange = static_cast<SmtpExchange*>(user);
  std::string_view text(data, size);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.remove_suffix(1);
  if (type == CURLINFO_HEADER_OUT) {
    // Keeps only the text before the first blank, so "AUTH PLAIN …" is stored as "AUTH"; a command
    // without a blank, such as "DATA", is kept whole because find returns npos.
    exchange->command = std::string(text.substr(0, text.find(' ')));
    for (char& c : exchange->command)
      c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  } else if (type == CURLINFO_HEADER_IN) {
    // Each reply line overwrites the one before, so after the transfer this is the last line
    // received, cut to 200 characters.
    exchange->reply = std::string(text.substr(0, 200));
  }
  // libcurl requires the debug callback to return 0.
  return 0;
}

// Every TLS-layer failure listed here is temporary in ClassifySmtpResult; those without their own
// text in SmtpFailureText get "TLS handshake failed".
bool IsTlsFailure(int curl_code) {
  switch (curl_code) {
    case CURLE_USE_SSL_FAILED:
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_ISSUER_ERROR:
      return true;
    default:
      return false;
  }
}

// Replies to these are about the mailer's own set-up (EHLO name, TLS,
// login), not about this mail.
bool IsSessionCommand(std::string_view command) {
  // An empty command means nothing had been sent yet, so the reply was to the server's greeting.
  return command.empty() || command == "EHLO" || command == "HELO" || command == "STARTTLS" ||
         command == "AUTH";
}

std::string CommandName(std::string_view command) {
  return command.empty() ? "the greeting" : std::string(command);
}

// OpenSSL's X509_V_ERR_CERT_NOT_YET_VALID, X509_V_ERR_CERT_HAS_EXPIRED and
// X509_V_ERR_HOSTNAME_MISMATCH, which libcurl reports as the verify result.
constexpr long kCertificateNotYetValid = 9;
constexpr long kCertificateExpired = 10;
constexpr long kHostnameMismatch = 62;

// libcurl checks the name itself after a trusted chain and says so.
bool IsNameMismatch(long verify_result, std::string_view curl_message) {
  // A result of 0 means the chain was trusted, so the verification failure can only come from
  // libcurl's name check; the text matches catch a mismatch reported only in the message.
  return verify_result == 0 || verify_result == kHostnameMismatch ||
         curl_message.find("subject name") != std::string_view::npos ||
         curl_message.find("does not match") != std::string_view::npos;
}

}  // namespace

SendStatus ClassifySmtpResult(int curl_code, long smtp_code, const SmtpExchange& exchange) {
  if (curl_code == CURLE_OK) return SendStatus::kSent;
  // A refused login, TLS trouble or a refused greeting is the mailer's own
  // set-up, not the recipient's: keep the job for when it is fixed.
  if (curl_code == CURLE_LOGIN_DENIED || IsTlsFailure(curl_code)) return SendStatus::kTemporary;
  // A 5xx counts as permanent only after session set-up, that is to MAIL, RCPT or DATA. Example:
  // 550 to RCPT gives kPermanent, while 554 to the greeting gives kTemporary. A 4xx, or no reply
  // at all (code 0), also stays temporary.
  if (smtp_code >= 500 && smtp_code < 600 && !IsSessionCommand(exchange.command)) {
    return SendStatus::kPermanent;
  }
  return SendStatus::kTemporary;
}

std::string SmtpFailureText(int curl_code, long smtp_code, long verify_result,
                            const SmtpExchange& exchange, std::string_view curl_message) {
  // Appended to every specific text, so the operator also sees libcurl's own detail.
  const std::string libcurl = " (" + std::string(curl_message) + ")";
  switch (curl_code) {
    case CURLE_PEER_FAILED_VERIFICATION:
      if (IsNameMismatch(verify_result, curl_message)) {
        return "TLS: name mismatch: the server's certificate is not made out to the host in "
               "smtp_url" +
               libcurl;
      }
      if (verify_result == kCertificateExpired || verify_result == kCertificateNotYetValid) {
        return "TLS: the server's certificate is expired or not yet valid" + libcurl;
      }
      return "TLS: certificate not trusted: name the CA that signed it in smtp_ca_file" + libcurl;
    case CURLE_USE_SSL_FAILED:
      return "TLS refused: the server does not offer STARTTLS or refused it, and smtp_tls is "
             "required" +
             (exchange.reply.empty() ? "" : " (last reply: " + exchange.reply + ")") + libcurl;
    case CURLE_SSL_CACERT_BADFILE:
      return "TLS: the file in smtp_ca_file cannot be read as certificates" + libcurl;
    default:
      break;
  }
  if (IsTlsFailure(curl_code)) return "TLS handshake failed" + libcurl;
  if (curl_code == CURLE_LOGIN_DENIED)
    return "login refused: check smtp_user and smtp_password" + libcurl;
  // Below 400, including 0 when no reply came, only libcurl's message is returned. Example text:
  // "SMTP 550 to RCPT: 550 5.1.1 user unknown".
  if (smtp_code >= 400) {
    std::string text = "SMTP " + std::to_string(smtp_code) + " to " + CommandName(exchange.command);
    if (exchange.command == "EHLO" || exchange.command == "HELO") {
      text += " (the server refuses the EHLO name; set smtp_helo to this host's full name)";
    }
    if (!exchange.reply.empty()) text += ": " + exchange.reply;
    return text;
  }
  return std::string(curl_message);
}

std::string SmtpRequestUrl(std::string_view url, std::string_view helo) {
  const auto scheme_end = url.find("://");
  const auto path =
      scheme_end == std::string_view::npos ? url.find('/') : url.find('/', scheme_end + 3);
  return std::string(url.substr(0, path)) + "/" + std::string(helo);
}

std::string SmtpUrlHost(std::string_view url) {
  const auto scheme_end = url.find("://");
  std::string_view rest = scheme_end == std::string_view::npos ? url : url.substr(scheme_end + 3);
  rest = rest.substr(0, rest.find('/'));
  if (const auto at = rest.rfind('@'); at != std::string_view::npos) rest = rest.substr(at + 1);
  if (rest.starts_with('[')) return std::string(rest.substr(1, rest.find(']') - 1));
  return std::string(rest.substr(0, rest.find(':')));
}

bool IsLoopbackHost(std::string_view host) {
  const std::string lower = AsciiLowered(host);
  if (lower == "localhost" || lower == "::1") return true;
  // 127.0.0.0/8 written as four decimal numbers.
  if (!lower.starts_with("127.")) return false;
  int parts = 0;
  for (std::size_t start = 0; start <= lower.size();) {
    auto dot = lower.find('.', start);
    if (dot == std::string::npos) dot = lower.size();
    const std::string_view part = std::string_view(lower).substr(start, dot - start);
    if (part.size() > 3 || !DecimalNumber(part, 0, 255)) return false;
    ++parts;
    start = dot + 1;
  }
  return parts == 4;
}

SmtpTransport::SmtpTransport(SmtpSettings settings) : settings_(std::move(settings)) {
  InitCurlOnce();
}

SendResult SmtpTransport::Send(const Envelope& envelope, const std::string& message) {
  // A new handle for each mail; the unique_ptr cleans it up on every return path.
  std::unique_ptr<CURL, EasyDeleter> handle(curl_easy_init());
  CURL* curl = handle.get();
  if (curl == nullptr) return {SendStatus::kTemporary, "libcurl handle could not be made"};

  // libcurl keeps pointers to this list, `upload`, `exchange`, `error` and the strings below, so
  // all of them must live until after perform and getinfo.
  std::unique_ptr<curl_slist, SlistDeleter> recipients(
      curl_slist_append(nullptr, ("<" + envelope.to + ">").c_str()));
  Upload upload{&message};
  SmtpExchange exchange;
  char error[CURL_ERROR_SIZE] = "";
  const std::string url = SmtpRequestUrl(settings_.url, settings_.helo);
  const std::string from = "<" + envelope.from + ">";

  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  // Limits the transfer to the two SMTP schemes, whatever `url` names.
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "smtp,smtps");
  // kAuto maps to CURLUSESSL_TRY: STARTTLS when offered, plain otherwise.
  const long use_ssl = settings_.tls == SmtpTls::kRequired ? CURLUSESSL_ALL
                       : settings_.tls == SmtpTls::kOff    ? CURLUSESSL_NONE
                                                           : CURLUSESSL_TRY;
  curl_easy_setopt(curl, CURLOPT_USE_SSL, use_ssl);
  if (!settings_.ca_file.empty()) curl_easy_setopt(curl, CURLOPT_CAINFO, settings_.ca_file.c_str());
  if (!settings_.tls_verify) {  // loopback only; the settings check that
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 0L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 0L);
  }
  if (!settings_.user.empty()) {
    curl_easy_setopt(curl, CURLOPT_USERNAME, settings_.user.c_str());
    curl_easy_setopt(curl, CURLOPT_PASSWORD, settings_.password.c_str());
  }
  curl_easy_setopt(curl, CURLOPT_MAIL_FROM, from.c_str());
  curl_easy_setopt(curl, CURLOPT_MAIL_RCPT, recipients.get());
  curl_easy_setopt(curl, CURLOPT_READFUNCTION, ReadUpload);
  curl_easy_setopt(curl, CURLOPT_READDATA, &upload);
  curl_easy_setopt(curl, CURLOPT_UPLOAD, 1L);
  // Tells libcurl the exact upload length.
  curl_easy_setopt(curl, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(message.size()));
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, 30L);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT, settings_.timeout_seconds);
  // Stops libcurl from using signals for its timeouts, which a multithreaded process needs.
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  // libcurl writes a message here on failure; the empty initial string lets the fallback to
  // curl_easy_strerror be detected.
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error);
  curl_easy_setopt(curl, CURLOPT_DEBUGFUNCTION, OnDebug);
  curl_easy_setopt(curl, CURLOPT_DEBUGDATA, &exchange);
  curl_easy_setopt(curl, CURLOPT_VERBOSE, 1L);  // feeds OnDebug; nothing is printed

  const CURLcode code = curl_easy_perform(curl);
  long smtp_code = 0;
  // Stays 0 when the server never replied with a code.
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &smtp_code);
  const SendStatus status = ClassifySmtpResult(code, smtp_code, exchange);
  if (status == SendStatus::kSent) return {status, "accepted by the mail server"};
  // The certificate verify result is read only on failure, since only SmtpFailureText uses it.
  long verify_result = 0;
  curl_easy_getinfo(curl, CURLINFO_SSL_VERIFYRESULT, &verify_result);
  // libcurl's message names the host and the reply, never the login.
  return {status, SmtpFailureText(code, smtp_code, verify_result, exchange,
                                  error[0] != '\0' ? error : curl_easy_strerror(code))};
}

}  // namespace stempeluhr
