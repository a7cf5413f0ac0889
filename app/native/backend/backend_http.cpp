#include "backend/backend_http.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <chrono>
#include <cstring>
#include <memory>
#include <mutex>

#include <curl/curl.h>
#include <fmt/format.h>

namespace tarnwick::http {
namespace {

using Clock = std::chrono::steady_clock;

// Reason classes of a failed exchange; the interface reads them as given.
constexpr std::string_view kBadUrl = "Bad URL";
constexpr std::string_view kUnknownScheme = "Unknown Scheme";
constexpr std::string_view kDnsFailed = "Dns Failed";
constexpr std::string_view kConnectionFailed = "Connection Failed";
constexpr std::string_view kTooManyRedirects = "Too Many Redirects";
constexpr std::string_view kRedirectRefused = "Redirect Refused";
constexpr std::string_view kBadStatus = "Bad Status";
constexpr std::string_view kBadHeader = "Bad Header";
constexpr std::string_view kNetworkError = "Network Error";

void init_curl_once() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

Failure unreachable(std::string_view reason) {
  return Failure{Failure::Stage::kUnreachable, std::string(reason)};
}

bool iequals(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

std::string_view trim_ows(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
    s.remove_suffix(1);
  return s;
}

bool is_token_char(char c) {
  if (std::isalnum(static_cast<unsigned char>(c))) return true;
  return std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

bool is_dotted_quad(std::string_view s) {
  int parts = 0;
  while (true) {
    std::size_t n = 0;
    unsigned value = 0;
    while (n < s.size() && n < 4 && s[n] >= '0' && s[n] <= '9') value = value * 10 + static_cast<unsigned>(s[n++] - '0');
    if (n == 0 || n > 3 || value > 255) return false;
    s.remove_prefix(n);
    if (++parts == 4) return s.empty();
    if (!s.starts_with('.')) return false;
    s.remove_prefix(1);
  }
}

struct CurlUrl {
  CURLU* h = curl_url();
  ~CurlUrl() { curl_url_cleanup(h); }
};

// An absolute http(s) address from `location`, read against `base` when
// relative (an empty base reads `location` alone).
std::expected<std::string, Failure> resolve_url(const std::string& base, const std::string& location) {
  CurlUrl u;
  if (!u.h) return std::unexpected(unreachable(kNetworkError));
  const unsigned flags = CURLU_NON_SUPPORT_SCHEME;
  if (!base.empty() && curl_url_set(u.h, CURLUPART_URL, base.c_str(), flags) != CURLUE_OK)
    return std::unexpected(unreachable(kBadUrl));
  CURLUcode rc = curl_url_set(u.h, CURLUPART_URL, location.c_str(), flags);
  if (rc == CURLUE_UNSUPPORTED_SCHEME) return std::unexpected(unreachable(kUnknownScheme));
  if (rc != CURLUE_OK) return std::unexpected(unreachable(kBadUrl));
  char* scheme = nullptr;
  if (curl_url_get(u.h, CURLUPART_SCHEME, &scheme, 0) != CURLUE_OK)
    return std::unexpected(unreachable(kBadUrl));
  const bool web = std::strcmp(scheme, "http") == 0 || std::strcmp(scheme, "https") == 0;
  curl_free(scheme);
  if (!web) return std::unexpected(unreachable(kUnknownScheme));
  char* full = nullptr;
  if (curl_url_get(u.h, CURLUPART_URL, &full, 0) != CURLUE_OK) return std::unexpected(unreachable(kBadUrl));
  std::string out(full);
  curl_free(full);
  return out;
}

// What one request to one address saw; the callbacks fill it in.
struct Hop {
  const Call* call = nullptr;
  CURL* curl = nullptr;
  // When bytes last moved either way (or the connection was still being
  // made), for the read limit.
  Clock::time_point last_bytes = Clock::now();
  curl_off_t seen_down = 0;
  curl_off_t seen_up = 0;
  bool read_timed_out = false;
  bool status_seen = false;
  bool headers_done = false;
  bool bad_status = false;
  bool bad_header = false;
  bool stopped_after_headers = false;  // the body wasn't wanted: we ended the transfer
  Answer answer;
};

bool is_followed_redirect(long status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) {
  auto& hop = *static_cast<Hop*>(user);
  const std::size_t n = size * count;
  hop.last_bytes = Clock::now();
  std::string_view line(data, n);
  if (hop.headers_done) return n;  // trailers after a chunked body: nothing of ours
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);

  if (line.starts_with("HTTP/")) {
    // A new answer (after a 1xx, or the first): forget the previous one's headers.
    hop.answer.headers.clear();
    hop.status_seen = true;
    auto sp = line.find(' ');
    std::string_view code = sp == std::string_view::npos ? std::string_view{} : line.substr(sp + 1, 3);
    const bool ok = code.size() == 3 && std::all_of(code.begin(), code.end(), [](char c) { return c >= '0' && c <= '9'; }) &&
                    (line.size() == sp + 4 || line[sp + 4] == ' ');
    if (!ok) {
      hop.bad_status = true;
      return 0;
    }
    hop.answer.status = std::stol(std::string(code));
    return n;
  }
  if (!hop.status_seen) {
    hop.bad_status = true;
    return 0;
  }
  if (line.empty()) {
    if (hop.answer.status < 200) return n;  // an interim answer; the real one follows
    hop.headers_done = true;
    const long status = hop.answer.status;
    const bool follow =
        hop.call->follow_redirects && is_followed_redirect(status) && hop.answer.header("Location").has_value();
    if (follow || !hop.call->wants_body(status)) {
      hop.stopped_after_headers = true;
      return 0;
    }
    return n;
  }
  auto colon = line.find(':');
  std::string_view name = colon == std::string_view::npos ? std::string_view{} : line.substr(0, colon);
  if (name.empty() || !std::all_of(name.begin(), name.end(), is_token_char)) {
    hop.bad_header = true;
    return 0;
  }
  hop.answer.headers.emplace_back(std::string(name), std::string(trim_ows(line.substr(colon + 1))));
  return n;
}

std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
  auto& hop = *static_cast<Hop*>(user);
  const std::size_t n = size * count;
  hop.last_bytes = Clock::now();
  std::string& body = hop.answer.body;
  const std::size_t room = hop.call->body_limit - std::min(hop.call->body_limit, body.size());
  if (n > room) {
    body.append(data, room);
    hop.answer.body_over_limit = true;
    return 0;
  }
  body.append(data, n);
  return n;
}

// curl calls this about once a second while nothing moves, and more often
// while bytes flow: the read limit ends an answer that has stopped coming.
int on_progress(void* user, curl_off_t, curl_off_t down, curl_off_t, curl_off_t up) {
  auto& hop = *static_cast<Hop*>(user);
  const auto now = Clock::now();
  curl_off_t connected_us = 0;
  curl_easy_getinfo(hop.curl, CURLINFO_CONNECT_TIME_T, &connected_us);
  if (connected_us == 0 || down != hop.seen_down || up != hop.seen_up) {
    hop.seen_down = down;
    hop.seen_up = up;
    hop.last_bytes = now;
    return 0;
  }
  if (now - hop.last_bytes < *hop.call->limits.read) return 0;
  hop.read_timed_out = true;
  return 1;
}

Failure classify(CURLcode rc, const Hop& hop, CURL* curl, const char* error_text) {
  if (hop.bad_status) return unreachable(kBadStatus);
  if (hop.bad_header) return unreachable(kBadHeader);
  if (hop.read_timed_out) {
    if (!hop.headers_done) return unreachable(kNetworkError);
    return Failure{Failure::Stage::kReading,
                   fmt::format("no data arrived for {} ms", hop.call->limits.read->count())};
  }
  if (hop.headers_done) {
    std::string reason = error_text[0] ? error_text : curl_easy_strerror(rc);
    return Failure{Failure::Stage::kReading, reason};
  }
  curl_off_t connected_us = 0;
  curl_easy_getinfo(curl, CURLINFO_CONNECT_TIME_T, &connected_us);
  switch (rc) {
    case CURLE_URL_MALFORMAT:
      return unreachable(kBadUrl);
    case CURLE_COULDNT_RESOLVE_HOST:
      return unreachable(kDnsFailed);
    case CURLE_COULDNT_CONNECT:
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
      return unreachable(kConnectionFailed);
    case CURLE_OPERATION_TIMEDOUT:
      return unreachable(connected_us == 0 ? kConnectionFailed : kNetworkError);
    // Schemes are checked before curl sees an address, so this is curl
    // refusing an answer without an HTTP status line.
    case CURLE_UNSUPPORTED_PROTOCOL:
      return unreachable(kBadStatus);
    case CURLE_WEIRD_SERVER_REPLY:
      return unreachable(hop.status_seen ? kBadHeader : kBadStatus);
    default:
      return unreachable(kNetworkError);
  }
}

struct CurlEasy {
  CURL* h = curl_easy_init();
  ~CurlEasy() { curl_easy_cleanup(h); }
};
struct CurlList {
  curl_slist* h = nullptr;
  ~CurlList() { curl_slist_free_all(h); }
  void add(const std::string& s) { h = curl_slist_append(h, s.c_str()); }
};

long clamp_ms(std::chrono::milliseconds ms) { return static_cast<long>(std::max<std::int64_t>(1, ms.count())); }

}  // namespace

std::optional<std::string_view> Answer::header(std::string_view name) const {
  for (const auto& [n, v] : headers)
    if (iequals(n, name)) return std::string_view(v);
  return std::nullopt;
}

std::string Failure::text() const {
  return stage == Stage::kUnreachable ? fmt::format("unreachable ({})", reason)
                                      : fmt::format("read failed: {}", reason);
}

std::expected<Answer, Failure> exchange(const Call& call) {
  init_curl_once();
  const auto deadline = Clock::now() + call.limits.total;
  auto url = resolve_url("", call.url);
  if (!url) return std::unexpected(url.error());

  CurlEasy curl;
  if (!curl.h) return std::unexpected(unreachable(kNetworkError));
  std::string method = call.method;
  std::optional<std::string> body = call.body;
  bool first = true;

  for (int redirects = 0;; ++redirects) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) return std::unexpected(unreachable(kNetworkError));

    Hop hop;
    hop.call = &call;
    hop.curl = curl.h;
    std::array<char, CURL_ERROR_SIZE> error_text{};
    CURL* h = curl.h;
    curl_easy_reset(h);
    curl_easy_setopt(h, CURLOPT_URL, url->c_str());
    curl_easy_setopt(h, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(h, CURLOPT_PROXY, "");  // no proxy, whatever the environment says
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
    if (call.user_agent) curl_easy_setopt(h, CURLOPT_USERAGENT, call.user_agent->c_str());
    curl_easy_setopt(h, CURLOPT_ACCEPT_ENCODING, "gzip, br");
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, clamp_ms(std::min(call.limits.connect, left)));
    curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, clamp_ms(left));
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, error_text.data());
    curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, on_header);
    curl_easy_setopt(h, CURLOPT_HEADERDATA, &hop);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, on_body);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &hop);
    if (call.limits.read) {
      curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
      curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, on_progress);
      curl_easy_setopt(h, CURLOPT_XFERINFODATA, &hop);
    }

    CurlList headers;
    for (const auto& line : call.headers) headers.add(line);
    if (first && call.authorization) headers.add("Authorization: " + *call.authorization);
    headers.add("Expect:");  // no 100-continue pause before a body
    if (body) {
      headers.add("Content-Type: " + call.content_type);
    } else {
      headers.add("Content-Type:");  // curl's form type would go out otherwise
    }
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.h);

    if (method == "GET" && !body) {
      curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
    } else if (method == "HEAD" && !body) {
      curl_easy_setopt(h, CURLOPT_NOBODY, 1L);
    } else {
      if (body) {
        curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body->size()));
        curl_easy_setopt(h, CURLOPT_COPYPOSTFIELDS, body->c_str());
      } else if (method == "POST" || method == "PUT" || method == "PATCH") {
        curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(0));
        curl_easy_setopt(h, CURLOPT_COPYPOSTFIELDS, "");
      }
      if (method != "POST") curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, method.c_str());
    }

    const CURLcode rc = curl_easy_perform(h);
    const bool ours = rc == CURLE_WRITE_ERROR && (hop.stopped_after_headers || hop.answer.body_over_limit);
    if (rc != CURLE_OK && !ours) return std::unexpected(classify(rc, hop, h, error_text.data()));
    if (!hop.headers_done) return std::unexpected(unreachable(kNetworkError));

    const long status = hop.answer.status;
    auto location = hop.answer.header("Location");
    if (!call.follow_redirects || !is_followed_redirect(status) || !location) return std::move(hop.answer);
    if (redirects == kMaxRedirects) return std::unexpected(unreachable(kTooManyRedirects));
    auto next = resolve_url(*url, std::string(*location));
    if (!next) return std::unexpected(next.error());
    if (call.allow_redirect && !call.allow_redirect(*next)) return std::unexpected(unreachable(kRedirectRefused));
    url = std::move(next);
    // As browsers and curl do: 301/302/303 turn the request into a GET
    // without a body; 307/308 repeat it as it was.
    if ((status == 301 || status == 302 || status == 303) && method != "GET" && method != "HEAD") {
      method = "GET";
      body.reset();
    }
    first = false;
  }
}

std::optional<UrlParts> url_parts(const std::string& url) {
  CurlUrl u;
  if (!u.h || curl_url_set(u.h, CURLUPART_URL, url.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK)
    return std::nullopt;
  char* scheme = nullptr;
  char* host = nullptr;
  std::optional<UrlParts> parts;
  if (curl_url_get(u.h, CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK &&
      curl_url_get(u.h, CURLUPART_HOST, &host, 0) == CURLUE_OK)
    parts = UrlParts{scheme, host};
  curl_free(scheme);
  curl_free(host);
  return parts;
}

bool is_loopback_host(std::string_view host) {
  // curl has already brought numeric IPv4 forms such as 127.1 to dotted
  // form, so this is the address it would connect to.
  return iequals(host, "localhost") || host == "[::1]" || (host.starts_with("127.") && is_dotted_quad(host));
}

bool is_plain_http_to_another_host(const std::string& url) {
  auto parts = url_parts(url);
  return parts && iequals(parts->scheme, "http") && !is_loopback_host(parts->host);
}

}  // namespace tarnwick::http
