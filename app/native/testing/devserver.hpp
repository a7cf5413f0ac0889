#pragma once
// The dev backend for one test program: started on first use on a free
// loopback port with a small world that only ticks when told, and stopped
// when the program ends. Each test claims its own scenario (a base address
// with its own fault rules and request log), so tests stay independent even
// when they share the server.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <curl/curl.h>
#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "platform/process.hpp"
#include "platform/tests/eventually.hpp"

namespace tarnwick::testing {

struct RawAnswer {
  long status = 0;
  std::string body;
};

// A plain call to the dev server, bypassing the client under test.
inline RawAnswer raw_call(const std::string& method, const std::string& url, const std::string& body = "") {
  RawAnswer out;
  CURL* h = curl_easy_init();
  curl_easy_setopt(h, CURLOPT_URL, url.c_str());
  curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, method.c_str());
  curl_easy_setopt(h, CURLOPT_PROXY, "");
  curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, 10000L);
  if (!body.empty()) {
    curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    curl_easy_setopt(h, CURLOPT_COPYPOSTFIELDS, body.c_str());
  }
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, +[](char* d, std::size_t s, std::size_t n, void* u) {
    static_cast<std::string*>(u)->append(d, s * n);
    return s * n;
  });
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &out.body);
  if (curl_easy_perform(h) == CURLE_OK) curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &out.status);
  curl_easy_cleanup(h);
  return out;
}

// One fault rule of a scenario: requests to `path` get `respond` (see the dev
// server's README for its forms), `times` requests long or, when negative, always.
inline nlohmann::json fault_rule(std::string_view path, nlohmann::json respond, int times = -1) {
  nlohmann::json r = {{"path", path}, {"respond", std::move(respond)}};
  if (times >= 0) r["times"] = times;
  return r;
}

class DevServer {
 public:
  static DevServer& get() {
    static DevServer server;
    return server;
  }

  int port() const { return port_; }
  std::string origin() const { return fmt::format("http://127.0.0.1:{}", port_); }

  // A new scenario with these fault rules; answers its base address.
  std::string scenario(const std::vector<nlohmann::json>& rules = {}) {
    std::string id = fmt::format("t{}", next_id_++);
    if (auto* info = ::testing::UnitTest::GetInstance()->current_test_info()) {
      for (char c : std::string(info->name()))
        if (std::isalnum(static_cast<unsigned char>(c))) id += c;
    }
    std::string base = fmt::format("{}/_s/{}", origin(), id);
    set_rules(base, rules);
    return base;
  }

  // Replaces the fault rules of the scenario of `base` (for rules that name
  // the scenario's own address).
  void set_rules(const std::string& base, const std::vector<nlohmann::json>& rules) {
    const std::string id = base.substr(base.rfind('/') + 1);
    auto answer = raw_call("PUT", fmt::format("{}/_control/scenarios/{}", origin(), id),
                           nlohmann::json{{"rules", rules}}.dump());
    if (answer.status != 200) throw std::runtime_error("scenario refused: " + answer.body);
  }

  // Everything the scenario of `base` received, oldest first.
  nlohmann::json requests(const std::string& base) {
    const std::string id = base.substr(base.rfind('/') + 1);
    auto answer = raw_call("GET", fmt::format("{}/_control/scenarios/{}/requests", origin(), id));
    return nlohmann::json::parse(answer.body);
  }

  void tick(int count = 1) {
    raw_call("POST", origin() + "/_control/tick", nlohmann::json{{"count", count}}.dump());
  }

 private:
  DevServer() {
    // The source tree comes from the build, not from __FILE__: a compiler
    // cache may hand the compiler relative paths.
    const auto start = std::filesystem::path(TARNWICK_SOURCE_DIR) / "tools/devserver/start";
    platform::ChildProcess::Options options;
    options.argv = {start.string(), "--port", "0", "--tick-ms", "0", "--servers", "40", "--mods", "30", "--seed", "11"};
    options.end_with_starter = true;
    options.stop_grace = std::chrono::seconds(2);
    auto process = platform::ChildProcess::start(options);
    if (!process) throw std::runtime_error("can't start the dev server: " + process.error());
    process_ = std::make_unique<platform::ChildProcess>(std::move(*process));
    auto line = process_->read_line(platform::testing::kHang);
    auto at = line ? line->find("http://127.0.0.1:") : std::string::npos;
    if (at == std::string::npos) throw std::runtime_error("the dev server didn't say where it listens");
    port_ = std::stoi(line->substr(at + 17));
  }

  std::unique_ptr<platform::ChildProcess> process_;
  int port_ = 0;
  std::atomic<int> next_id_{1};
};

}  // namespace tarnwick::testing
