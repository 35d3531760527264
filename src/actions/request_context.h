// What a handler works with: the request, the settings in force, the
// process's database, the secrets derived from the settings' keys and the
// kept templates. The server makes one per request; the references are valid
// for the handler's call only. A handler returns its answer; a failure that
// ends the request is thrown (AppError, DatabaseError) and becomes the 500
// answer in the one place that catches, around the whole request.
#pragma once

#include <string>
#include <vector>

#include "security/secrets.h"
#include "shell/answer.h"
#include "shell/render.h"
#include "shell/request.h"
#include "shell/settings.h"
#include "store/database.h"

namespace stempeluhr {

struct RequestContext {
  const Request& request;
  const Settings& settings;
  Database& database;
  Secrets& secrets;
  TemplateCache& templates;

  const NameValues& Fields() const { return request.fields; }
  const NameValues& Params() const { return request.params; }

  // The 200 answer whose body is the template `file_name` filled with
  // `values` (see RenderTemplate()).
  Answer Page(const std::string& file_name, const std::vector<std::string>& values) const {
    return Answer{200, "OK", RenderTemplate(templates, file_name, values)};
  }
};

using Handler = Answer (*)(const RequestContext& context);

}  // namespace stempeluhr
