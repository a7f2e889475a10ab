// File uploads (one file per request, Base64 in a JSON body) and the file
// host that serves them back by key.
#include "api/handler.hpp"
#include "domain/uploads.hpp"

namespace orbisk::api {
namespace {

namespace uploads = domain::uploads;

Response upload(SharedState& s, const Request& req) {
  const auto session = auth::require_workspace(s, req);
  const auto body = req.json();
  uploads::NewFile file;
  file.target_type = text_field(body, "targetType", "channel");
  file.target_id = required_text(body, "targetId", "targetId is required");
  file.name = text_field(body, "fileName");
  file.content_type = text_field(body, "contentType");
  file.data_base64 = text_field(body, "fileData");
  return Response::json(201, {{"file", uploads::upload(s, session, file)}});
}

Response cdn(SharedState& s, const Request& req) {
  auto served = uploads::serve(s, req.param("key"), req.header("range"));
  Response res;
  res.status = served.status;
  res.body = std::move(served.body);
  res.content_type = std::move(served.content_type);
  res.headers = std::move(served.headers);
  return res;
}

}  // namespace

void register_uploads(http::Router& r, SharedState& s) {
  uploads::prepare(s);
  r.post("/upload", [&s](Request& q) { return upload(s, q); });
  r.get("/cdn/{key}", [&s](Request& q) { return cdn(s, q); });
}

}  // namespace orbisk::api
