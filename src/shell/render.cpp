#include "shell/render.h"

#include "shell/app_error.h"
#include "shell/file_text.h"
#include "shell/line_ends.h"
#include "shell/placeholders.h"

namespace stempeluhr {
namespace {}  // namespace

std::string RenderTemplate(const std::string& file_name, const std::vector<std::string>& values) {
  std::string content;
  if (ReadFileText(file_name, content) != FileRead::kDone) {
    throw AppError("Unable to open file \"" + file_name + "\"");
  }
  // The template is taken as lines first, so its own line ends are already
  // single line feeds in the text the placeholder errors show; the filled text
  // is split again because a value may bring line breaks of its own.
  return NormalizeLineEnds(FormatTemplate(NormalizeLineEnds(content), values));
}

}  // namespace stempeluhr
