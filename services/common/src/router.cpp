/*
 * Routes requests by HTTP method and slash-separated path. add splits each pattern into segments
 * once, stores the route and returns its index. find and dispatch split the request path the same
 * way and try routes in the order they were added, so an earlier literal route wins over a later
 * parameter route that also matches. Segments written as {name} capture the percent-decoded path
 * segment into Params.
 */
#include <algorithm>

#include "korvo/http_server.h"

namespace korvo::http {
namespace {

// Slashes are only separators: leading, trailing and repeated ones produce no empty segment, so
// '/notes/x/' gives ['notes', 'x'].
std::vector<std::string_view> split_path(std::string_view path) {
  std::vector<std::string_view> segments;
  while (!path.empty()) {
    if (path.front() == '/') {
      path.remove_prefix(1);
      continue;
    }
    const auto end = path.find('/');
    segments.push_back(path.substr(0, end));
    if (end == std::string_view::npos) break;
    path.remove_prefix(end);
  }
  return segments;
}

bool is_parameter(std::string_view segment) {
  // Needs at least one character between the braces, so '{}' is matched literally.
  return segment.size() > 2 && segment.front() == '{' && segment.back() == '}';
}

// Matches one route's segments; fills `params` with the decoded parameters. A parameter
// that does not decode (bad escape, NUL, or an encoded "/") never matches.
bool match(const std::vector<std::string>& pattern, const std::vector<std::string_view>& path,
           Params& params) {
  if (pattern.size() != path.size()) return false;
  // Cleared on every call, so captures left by a route that failed partway never reach a later
  // route's handler.
  params.clear();
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    if (is_parameter(pattern[i])) {
      auto value = percent_decode(path[i]);
      if (!value || value->empty() || value->find('/') != std::string::npos) return false;
      params.emplace(pattern[i].substr(1, pattern[i].size() - 2), std::move(*value));
    } else if (pattern[i] != path[i]) {
      return false;
    }
  }
  return true;
}

}  // namespace

std::size_t Router::add(std::string method, std::string_view pattern, RouteHandler handler) {
  Route route{std::move(method), {}, std::move(handler)};
  for (auto segment : split_path(pattern)) route.segments.emplace_back(segment);
  routes_.push_back(std::move(route));
  return routes_.size() - 1;
}

std::optional<std::size_t> Router::find(std::string_view method, std::string_view path) const {
  // Same '//' refusal as dispatch, so find and dispatch agree on which paths exist.
  if (path.find("//") != std::string_view::npos) return std::nullopt;
  const auto segments = split_path(path);
  Params params;
  for (std::size_t i = 0; i < routes_.size(); ++i) {
    if (routes_[i].method == method && match(routes_[i].segments, segments, params)) return i;
  }
  return std::nullopt;
}

std::optional<Response> Router::dispatch(const Request& request, std::string_view path) const {
  const auto segments = split_path(path);
  // An empty segment ("//") is never part of a route; refusing it keeps paths canonical.
  if (path.find("//") != std::string_view::npos) return std::nullopt;
  Params params;
  bool path_matched = false;
  for (const auto& route : routes_) {
    if (!match(route.segments, segments, params)) continue;
    // A route with the right path but a different method only marks the path as known, and the
    // loop keeps looking for a route with the right method.
    if (route.method == request.method) return route.handler(request, params);
    path_matched = true;
  }
  // 405 is returned only when some route matched the path and none of those matched the method.
  if (path_matched) return error(405, "Method not allowed");
  return std::nullopt;
}

}  // namespace korvo::http
