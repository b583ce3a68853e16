/*
 * Sorts the links a pass opens into those kept for the host and those reported back as refused,
 * and holds clipboard text and screenshots between the two sides. Threads of the host may still
 * hold the shared link reports when the requests object goes, so one mutex guards both the list
 * and the scheduler pointer.
 */
#include "ui/toolkit/window_requests.h"

#include <algorithm>

#include "base/ascii.h"

namespace vakro::ui {
namespace {

bool valid_url(std::string_view url) {
  std::string_view rest;
  if (url.size() > 7 && equals_ignoring_ascii_case(url.substr(0, 7), "http://")) {
    rest = url.substr(7);
  } else if (url.size() > 8 && equals_ignoring_ascii_case(url.substr(0, 8), "https://")) {
    rest = url.substr(8);
  } else {
    return false;
  }
  // One argument for the opener: no white space or control characters.
  if (std::any_of(url.begin(), url.end(),
                  [](char c) { return static_cast<unsigned char>(c) <= 0x20 || c == 0x7F; })) {
    return false;
  }
  const std::string_view host = rest.substr(0, rest.find_first_of("/?#"));
  return !host.empty() && host.front() != '@' && host.front() != ':';
}

}  // namespace

void LinkReports::report(UnopenedLink link) {
  const std::lock_guard lock(mutex_);
  links_.push_back(std::move(link));
  // Called with the lock held: the WindowRequests destructor takes the same lock to clear the
  // pointer, so it can't finish while a report is using the scheduler.
  if (scheduler_ != nullptr) scheduler_->request_repaint();
}

std::vector<UnopenedLink> LinkReports::take() {
  const std::lock_guard lock(mutex_);
  return std::exchange(links_, {});
}

WindowRequests::WindowRequests(RepaintScheduler& scheduler) : scheduler_(scheduler) {
  const std::lock_guard lock(link_reports_->mutex_);
  link_reports_->scheduler_ = &scheduler_;
}

WindowRequests::~WindowRequests() {
  const std::lock_guard lock(link_reports_->mutex_);
  link_reports_->scheduler_ = nullptr;
}

bool WindowRequests::open_url(std::string_view url) {
  if (!valid_url(url)) {
    link_reports_->report({std::string(url), LinkFailure::Refused});
    return false;
  }
  opened_urls_.emplace_back(url);
  return true;
}

std::string WindowRequests::clipboard_text() const {
  return clipboard_.get ? clipboard_.get() : clipboard_memory_;
}

void WindowRequests::copy_text(std::string_view text) {
  if (clipboard_.set) {
    clipboard_.set(text);
  } else {
    clipboard_memory_.assign(text);
  }
}

void WindowRequests::request_screenshot() {
  screenshot_wanted_ = true;
  scheduler_.request_repaint();
}

void WindowRequests::deliver_screenshot(Screenshot screenshot) {
  screenshot_wanted_ = false;
  screenshot_ = std::move(screenshot);
}

}  // namespace vakro::ui
