#include "platform/threads.hpp"

#include <pthread.h>

#include <cstring>
#include <memory>
#include <system_error>
#include <thread>

#include "platform/thread_name.hpp"

namespace platform {
namespace {

void* run_work(void* arg) {
  std::unique_ptr<std::function<void()>> work(static_cast<std::function<void()>*>(arg));
  (*work)();
  return nullptr;
}

}  // namespace

std::expected<void, std::string> run_on_thread_with_stack(std::size_t stack_bytes,
                                                          std::function<void()> work) {
  pthread_attr_t attr;
  if (int err = ::pthread_attr_init(&attr); err != 0) return std::unexpected(std::string(std::strerror(err)));
  int err = ::pthread_attr_setstacksize(&attr, stack_bytes);
  pthread_t thread{};
  auto* heap_work = new std::function<void()>(std::move(work));
  if (err == 0) err = ::pthread_create(&thread, &attr, run_work, heap_work);
  ::pthread_attr_destroy(&attr);
  if (err != 0) {
    delete heap_work;
    return std::unexpected(std::string(std::strerror(err)));
  }
  ::pthread_join(thread, nullptr);
  return {};
}

std::expected<void, std::string> start_detached_thread(std::string_view name, std::function<void()> work) {
  try {
    std::thread([name = std::string(name), work = std::move(work)] {
      set_current_thread_name(name);
      work();
    }).detach();
  } catch (const std::system_error& e) {
    return std::unexpected(std::string(e.what()));
  }
  return {};
}

}  // namespace platform
