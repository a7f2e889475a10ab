// The files browser: the files shared in the member's channels, one page at a time.
#include "api/handler.hpp"
#include "domain/files_browser.hpp"

namespace orbisk::api {

void register_files(http::Router& r, SharedState& s) {
  r.get("/files", [&s](Request& q) {
    const auto session = auth::require_workspace(s, q);
    const auto query = domain::files_browser::read_query(q.query);
    return Response::ok(domain::files_browser::list(s, session, query));
  });
}

}  // namespace orbisk::api
