#pragma once
// What an endpoint file needs: the plain request and response types, the
// field readers and the session checks. Handlers parse, call one domain
// operation and answer; rules and SQL live in domain/.
#include <nlohmann/json.hpp>

#include "api/routes.hpp"
#include "app/shared_state.hpp"
#include "auth/session.hpp"
#include "http/router.hpp"
#include "http/types.hpp"
#include "wire/fields.hpp"

namespace orbisk::api {

using http::ApiError;
using http::Request;
using http::Response;
using nlohmann::json;
using wire::bool_field;
using wire::integer_field;
using wire::required_text;
using wire::text_field;

}  // namespace orbisk::api
