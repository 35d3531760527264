#include "shell/render.h"

#include <limits>
#include <optional>

#include "shell/app_error.h"
#include "shell/file_text.h"
#include "shell/line_ends.h"
#include "shell/placeholders.h"

namespace stempeluhr {
namespace {

// A file changed within this many seconds before it was read may change
// again with the same size and time stamps (their clock ticks coarsely, and
// some file systems keep whole seconds): such a copy is not trusted, and the
// next render reads the file again.
constexpr time_t kSettleSeconds = 2;

bool SettledAt(const timespec& changed, const timespec& read_at) {
  return read_at.tv_sec - changed.tv_sec > kSettleSeconds ||
         (read_at.tv_sec - changed.tv_sec == kSettleSeconds && read_at.tv_nsec > changed.tv_nsec);
}

}  // namespace

timespec TemplateCache::RealTime() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  return now;
}

const std::string* TemplateCache::Lines(const std::string& file_name) {
  const auto it = kept_.find(file_name);
  if (it != kept_.end() && it->second.settled) {
    // One stat() instead of reading the file again.
    const std::optional<FileIdentity> now = CurrentIdentity(file_name);
    if (now && *now == it->second.identity) return &it->second.lines;
  }
  if (it != kept_.end()) kept_.erase(it);
  const timespec read_at = clock_();
  KeptTemplate fresh;
  std::string content;
  if (ReadFileText(file_name, content, std::numeric_limits<std::size_t>::max(), &fresh.identity) !=
      FileRead::kDone) {
    return nullptr;
  }
  // The template is taken as lines first, so its own line ends are already
  // single line feeds in the text the placeholder errors show.
  fresh.lines = NormalizeLineEnds(content);
  fresh.settled = SettledAt(fresh.identity.changed, read_at);
  return &(kept_[file_name] = std::move(fresh)).lines;
}

std::string RenderTemplate(TemplateCache& cache, const std::string& file_name,
                           const std::vector<std::string>& values) {
  const std::string* lines = cache.Lines(file_name);
  if (lines == nullptr) throw AppError("Unable to open file \"" + file_name + "\"");
  // The filled text is split again because a value may bring line breaks of
  // its own.
  return NormalizeLineEnds(FormatTemplate(*lines, values));
}

}  // namespace stempeluhr
