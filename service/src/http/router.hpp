#pragma once
// Routes "METHOD /path/{param}" to handlers. Unknown paths answer 404,
// known paths with another method 405, both as {"error": text}.
#include <functional>
#include <string>
#include <vector>

#include "http/types.hpp"

namespace orbisk::http {

using Handler = std::function<Response(Request&)>;

class Router {
 public:
  void add(std::string method, const std::string& pattern, Handler handler);
  void get(const std::string& p, Handler h) { add("GET", p, std::move(h)); }
  void post(const std::string& p, Handler h) { add("POST", p, std::move(h)); }
  void patch(const std::string& p, Handler h) { add("PATCH", p, std::move(h)); }
  void put(const std::string& p, Handler h) { add("PUT", p, std::move(h)); }
  void del(const std::string& p, Handler h) { add("DELETE", p, std::move(h)); }

  // Dispatches; `route` receives the matched pattern (for the log), or "-".
  Response dispatch(Request& request, std::string& route) const;

 private:
  struct Route {
    std::string method;
    std::string pattern;
    std::vector<std::string> segments;
    Handler handler;
  };
  std::vector<Route> routes_;
};

std::vector<std::string> split_path(const std::string& path);

}  // namespace orbisk::http
