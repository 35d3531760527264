#include "shell/render.h"

#include <time.h>

#include <limits>
#include <map>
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

struct KeptTemplate {
  FileIdentity identity;
  std::string lines;  // line ends already normalised
  bool settled = false;
};

// The templates read so far by this thread, by file name.
std::map<std::string, KeptTemplate, std::less<>>& KeptTemplates() {
  thread_local std::map<std::string, KeptTemplate, std::less<>> kept;
  return kept;
}

// The kept copy of `file_name` when the file is still the one it was read
// from: one stat() instead of reading the file again.
const KeptTemplate* StillCurrent(const std::string& file_name) {
  const auto& kept = KeptTemplates();
  const auto it = kept.find(file_name);
  if (it == kept.end() || !it->second.settled) return nullptr;
  const std::optional<FileIdentity> now = CurrentIdentity(file_name);
  return now && *now == it->second.identity ? &it->second : nullptr;
}

}  // namespace

std::string RenderTemplate(const std::string& file_name, const std::vector<std::string>& values) {
  const KeptTemplate* kept = StillCurrent(file_name);
  if (kept == nullptr) {
    KeptTemplates().erase(file_name);
    timespec read_at{};
    clock_gettime(CLOCK_REALTIME, &read_at);
    KeptTemplate fresh;
    std::string content;
    if (ReadFileText(file_name, content, std::numeric_limits<std::size_t>::max(),
                     &fresh.identity) != FileRead::kDone) {
      throw AppError("Unable to open file \"" + file_name + "\"");
    }
    // The template is taken as lines first, so its own line ends are already
    // single line feeds in the text the placeholder errors show.
    fresh.lines = NormalizeLineEnds(content);
    const timespec& changed = fresh.identity.changed;
    fresh.settled = read_at.tv_sec - changed.tv_sec > kSettleSeconds ||
                    (read_at.tv_sec - changed.tv_sec == kSettleSeconds &&
                     read_at.tv_nsec > changed.tv_nsec);
    kept = &(KeptTemplates()[file_name] = std::move(fresh));
  }
  // The filled text is split again because a value may bring line breaks of
  // its own.
  return NormalizeLineEnds(FormatTemplate(kept->lines, values));
}

}  // namespace stempeluhr
