/*
 * Plays a desktop on the user's bus for tests of a tray icon: it answers as status notifier
 * watcher and notification service, and calls the item as a tray host would. The constructor
 * exports both objects on one connection and hands that connection to a thread, whose handlers
 * record what arrives in State through note. The getters read State under its mutex. Calls on the
 * item take its bus name from State, open a connection of their own each time, and give an empty
 * value or an error text when there is no item or no bus.
 */
#include "support/tray_watcher.h"

#include <poll.h>
#include <systemd/sd-bus.h>

#include <cstdlib>
#include <cstring>
#include <memory>

namespace vakro::test_support {
namespace {

// Flushing first sends messages that are still queued before the connection closes.
struct BusDeleter {
  void operator()(sd_bus* bus) const { sd_bus_flush_close_unref(bus); }
};
using Bus = std::unique_ptr<sd_bus, BusDeleter>;

// Returns null when the bus can't be reached. The timeout is in microseconds, so a call that names
// none of its own gives up after 5 seconds.
Bus open_bus() {
  sd_bus* bus = nullptr;
  if (sd_bus_open_user(&bus) < 0) return nullptr;
  sd_bus_set_method_call_timeout(bus, 5'000'000);
  return Bus(bus);
}

// Empty means success. A D-Bus error gives its name; a failure that left the error unset gives the
// system's text for the negative errno in r.
std::string error_name(int r, const sd_bus_error& error) {
  if (r >= 0) return {};
  if (sd_bus_error_is_set(&error)) return error.name;
  return std::strerror(-r);
}

}  // namespace

// Shared by the bus thread, which records, and the test's threads, which read and wait. The mutex
// guards every other field but the condition variable.
struct TrayWatcher::State {
  mutable std::mutex mutex;
  std::condition_variable changed;
  std::optional<std::string> item;
  int layout_updates = 0;
  int tooltip_updates = 0;
  std::vector<Notice> notices;
  std::uint32_t next_notice = 1;

  // Runs the change under the mutex, so the change must not call a getter that locks it again.
  // Waiters are woken after the lock is released, so that they don't wake straight into a held
  // mutex.
  void note(const std::function<void()>& change) {
    {
      std::lock_guard guard(mutex);
      change();
    }
    changed.notify_all();
  }
};

namespace {

using State = TrayWatcher::State;

// Keeps the name the caller passes, not the sender's own. A later registration replaces an earlier
// one, and the state is recorded before the signal goes out.
int on_register(sd_bus_message* m, void* userdata, sd_bus_error*) {
  auto* state = static_cast<State*>(userdata);
  const char* service = nullptr;
  int r = sd_bus_message_read(m, "s", &service);
  if (r < 0) return r;
  const std::string name = service;
  state->note([&] { state->item = name; });
  sd_bus_emit_signal(sd_bus_message_get_bus(m), "/StatusNotifierWatcher", "org.kde.StatusNotifierWatcher",
                     "StatusNotifierItemRegistered", "s", service);
  return sd_bus_reply_method_return(m, "");
}

int on_register_host(sd_bus_message* m, void*, sd_bus_error*) {
  return sd_bus_reply_method_return(m, "");
}

// Serves all three watcher properties. The list holds one name at most, since State keeps just the
// latest item, and ProtocolVersion falls through to the 0 at the end.
int get_watcher_property(sd_bus*, const char*, const char*, const char* property, sd_bus_message* reply,
                         void* userdata, sd_bus_error*) {
  auto* state = static_cast<State*>(userdata);
  const std::string_view name = property;
  if (name == "RegisteredStatusNotifierItems") {
    std::lock_guard guard(state->mutex);
    if (state->item) return sd_bus_message_append(reply, "as", 1, state->item->c_str());
    return sd_bus_message_append(reply, "as", 0);
  }
  // A host is reported whether or not one has registered, so an item sees a desktop that can show
  // it.
  if (name == "IsStatusNotifierHostRegistered") return sd_bus_message_append(reply, "b", 1);
  return sd_bus_message_append(reply, "i", 0);
}

// The type strings here must match what the handlers read and append. sd-bus keeps using the table
// after it is added, so it has to outlive the connection.
const sd_bus_vtable kWatcherVtable[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_METHOD("RegisterStatusNotifierItem", "s", "", on_register, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("RegisterStatusNotifierHost", "s", "", on_register_host, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_PROPERTY("RegisteredStatusNotifierItems", "as", get_watcher_property, 0, 0),
    SD_BUS_PROPERTY("IsStatusNotifierHostRegistered", "b", get_watcher_property, 0, 0),
    SD_BUS_PROPERTY("ProtocolVersion", "i", get_watcher_property, 0, 0),
    SD_BUS_SIGNAL("StatusNotifierItemRegistered", "s", 0),
    SD_BUS_VTABLE_END};

// Reads the arguments in the order of the signature: five plain values, the actions, which are
// skipped, then the hints, of which desktop-entry is kept. The final timeout is left unread. The
// replaced id is read just to get past it: each call is recorded as a new notice.
int on_notify(sd_bus_message* m, void* userdata, sd_bus_error*) {
  auto* state = static_cast<State*>(userdata);
  const char* app = nullptr;
  std::uint32_t replaces = 0;
  const char* icon = nullptr;
  const char* summary = nullptr;
  const char* body = nullptr;
  int r = sd_bus_message_read(m, "susss", &app, &replaces, &icon, &summary, &body);
  if (r < 0) return r;
  if ((r = sd_bus_message_skip(m, "as")) < 0) return r;
  std::string entry;
  if ((r = sd_bus_message_enter_container(m, 'a', "{sv}")) < 0) return r;
  // Entering gives 0 at the end of the array. Each value must be read or skipped whole, because
  // sd-bus refuses to leave a container with unread content.
  while ((r = sd_bus_message_enter_container(m, 'e', "sv")) > 0) {
    const char* key = nullptr;
    if ((r = sd_bus_message_read(m, "s", &key)) < 0) return r;
    if (std::strcmp(key, "desktop-entry") == 0) {
      const char* value = nullptr;
      if ((r = sd_bus_message_read(m, "v", "s", &value)) < 0) return r;
      entry = value;
    } else if ((r = sd_bus_message_skip(m, "v")) < 0) {
      return r;
    }
    if ((r = sd_bus_message_exit_container(m)) < 0) return r;
  }
  TrayWatcher::Notice notice{app, summary, body, entry};
  std::uint32_t id = 0;
  // Storing the notice and taking its id happen under one lock. Ids start at 1.
  state->note([&] {
    state->notices.push_back(notice);
    id = state->next_notice++;
  });
  return sd_bus_reply_method_return(m, "u", id);
}

int on_capabilities(sd_bus_message* m, void*, sd_bus_error*) {
  return sd_bus_reply_method_return(m, "as", 1, "body");
}

int on_server_information(sd_bus_message* m, void*, sd_bus_error*) {
  return sd_bus_reply_method_return(m, "ssss", "test-desktop", "vakro", "1", "1.2");
}

const sd_bus_vtable kNoticesVtable[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_METHOD("Notify", "susssasa{sv}i", "u", on_notify, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("GetCapabilities", "", "as", on_capabilities, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("GetServerInformation", "", "ssss", on_server_information, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_VTABLE_END};

int on_layout_updated(sd_bus_message*, void* userdata, sd_bus_error*) {
  auto* state = static_cast<State*>(userdata);
  state->note([&] { ++state->layout_updates; });
  return 0;
}

int on_new_tooltip(sd_bus_message*, void* userdata, sd_bus_error*) {
  auto* state = static_cast<State*>(userdata);
  state->note([&] { ++state->tooltip_updates; });
  return 0;
}

}  // namespace

// Any failed step returns early with running_ still false and no thread started, so a test should
// check running() first.
TrayWatcher::TrayWatcher(bool own_watcher) : state_(std::make_shared<State>()) {
  Bus bus = open_bus();
  if (!bus) return;
  // Zeroed because slots[0] stays null without a watcher of its own; releasing a null slot does
  // nothing.
  sd_bus_slot* slots[4] = {};
  if (own_watcher) {
    // The object is added before the name is requested, so whoever finds the name also finds the
    // methods. With flags 0 the request fails when another process holds the name.
    if (sd_bus_add_object_vtable(bus.get(), &slots[0], "/StatusNotifierWatcher",
                                 "org.kde.StatusNotifierWatcher", kWatcherVtable, state_.get()) < 0 ||
        sd_bus_request_name(bus.get(), "org.kde.StatusNotifierWatcher", 0) < 0) {
      return;
    }
  }
  // The two signal matches name no sender, so updates from any connection on those paths are
  // counted.
  if (sd_bus_add_object_vtable(bus.get(), &slots[1], "/org/freedesktop/Notifications",
                               "org.freedesktop.Notifications", kNoticesVtable, state_.get()) < 0 ||
      sd_bus_request_name(bus.get(), "org.freedesktop.Notifications", 0) < 0 ||
      sd_bus_match_signal(bus.get(), &slots[2], nullptr, "/MenuBar", "com.canonical.dbusmenu",
                          "LayoutUpdated", on_layout_updated, state_.get()) < 0 ||
      sd_bus_match_signal(bus.get(), &slots[3], nullptr, "/StatusNotifierItem", "org.kde.StatusNotifierItem",
                          "NewToolTip", on_new_tooltip, state_.get()) < 0) {
    return;
  }
  running_ = true;
  // The connection moves into the thread, because an sd-bus connection must not be used from
  // several threads at once.
  thread_ = std::jthread([bus = std::move(bus), slots](std::stop_token stop) mutable {
    while (!stop.stop_requested()) {
      int r = 0;
      // Handles everything pending before waiting. The wait lasts at most 50,000 microseconds, so
      // a stop request is noticed within about 50 ms when the bus is idle.
      while ((r = sd_bus_process(bus.get(), nullptr)) > 0) {
      }
      if (r < 0) break;
      sd_bus_wait(bus.get(), 50'000);
    }
    // The slots hold references to the connection, so they go first; the connection closes when
    // the lambda is destroyed.
    for (sd_bus_slot* slot : slots) sd_bus_slot_unref(slot);
  });
}

// Relies on thread_ being the last member: it is destroyed first, which requests the stop and
// joins, and then state_ goes. The handlers hold a plain pointer to State, so the other order
// would leave them with a dangling one.
TrayWatcher::~TrayWatcher() = default;

bool TrayWatcher::wait_for(const std::function<bool()>& condition, std::chrono::milliseconds limit) {
  std::unique_lock lock(state_->mutex);
  return state_->changed.wait_for(lock, limit, [&] {
    // The condition usually calls getters such as item(), which lock this same mutex, so it must
    // run unlocked. When the limit passes it is evaluated a last time, and that answer is
    // returned.
    lock.unlock();
    const bool met = condition();
    lock.lock();
    return met;
  });
}

std::optional<std::string> TrayWatcher::item() const {
  std::lock_guard guard(state_->mutex);
  return state_->item;
}

// Asks whichever process owns the watcher name and doesn't touch State. A list of ":1.5" and
// ":1.9" gives ":1.9"; an empty list or a failed call gives none.
std::optional<std::string> TrayWatcher::registered_item() {
  Bus bus = open_bus();
  if (!bus) return std::nullopt;
  sd_bus_error error = SD_BUS_ERROR_NULL;
  char** names = nullptr;
  std::optional<std::string> last;
  if (sd_bus_get_property_strv(bus.get(), "org.kde.StatusNotifierWatcher", "/StatusNotifierWatcher",
                               "org.kde.StatusNotifierWatcher", "RegisteredStatusNotifierItems", &error,
                               &names) >= 0 &&
      names != nullptr) {
    for (char** name = names; *name != nullptr; ++name) {
      // The array and its strings belong to the caller, so each name is copied and then freed.
      last = *name;
      std::free(*name);
    }
    std::free(names);
  }
  sd_bus_error_free(&error);
  return last;
}

// Writes the same field as a registration does, so a later registration replaces this name. It
// also wakes waiters.
void TrayWatcher::use_item(std::string name) {
  state_->note([&] { state_->item = std::move(name); });
}

int TrayWatcher::layout_updates() const {
  std::lock_guard guard(state_->mutex);
  return state_->layout_updates;
}

int TrayWatcher::tooltip_updates() const {
  std::lock_guard guard(state_->mutex);
  return state_->tooltip_updates;
}

// Returns a copy, so the caller can walk it while the bus thread adds more.
std::vector<TrayWatcher::Notice> TrayWatcher::notices() const {
  std::lock_guard guard(state_->mutex);
  return state_->notices;
}

namespace {

// Reads one menu node: its id, its properties, then its children, each a variant holding the same
// structure, hence the recursion. Gives 1 when a node was read, 0 when there is none at this
// position and a negative value on failure. Properties that are absent keep MenuNode's defaults,
// such as enabled.
int read_node(sd_bus_message* m, TrayWatcher::MenuNode& node) {
  int r = sd_bus_message_enter_container(m, 'r', "ia{sv}av");
  if (r <= 0) return r;
  if ((r = sd_bus_message_read(m, "i", &node.id)) < 0) return r;
  if ((r = sd_bus_message_enter_container(m, 'a', "{sv}")) < 0) return r;
  while ((r = sd_bus_message_enter_container(m, 'e', "sv")) > 0) {
    const char* key = nullptr;
    if ((r = sd_bus_message_read(m, "s", &key)) < 0) return r;
    const std::string_view name = key;
    if (name == "label") {
      const char* value = nullptr;
      if ((r = sd_bus_message_read(m, "v", "s", &value)) < 0) return r;
      std::string label;
      // A doubled underscore stands for a literal one, while a single one marks the access key and
      // is kept: "Save__as" becomes "Save_as" and "_Open" stays "_Open".
      for (const char* c = value; *c != 0; ++c) {
        if (*c == '_' && c[1] == '_') ++c;
        label.push_back(*c);
      }
      node.label = label;
    } else if (name == "enabled") {
      // sd-bus writes a boolean as an int, so reading into a bool would overrun it.
      int value = 1;
      if ((r = sd_bus_message_read(m, "v", "b", &value)) < 0) return r;
      node.enabled = value != 0;
    } else if (name == "type") {
      const char* value = nullptr;
      if ((r = sd_bus_message_read(m, "v", "s", &value)) < 0) return r;
      node.separator = std::strcmp(value, "separator") == 0;
    } else if ((r = sd_bus_message_skip(m, "v")) < 0) {
      return r;
    }
    if ((r = sd_bus_message_exit_container(m)) < 0) return r;
  }
  // The loop ends with 0 at the end of the properties and with a negative value on an error.
  if (r < 0 || (r = sd_bus_message_exit_container(m)) < 0) return r;
  if ((r = sd_bus_message_enter_container(m, 'a', "v")) < 0) return r;
  while ((r = sd_bus_message_enter_container(m, 'v', "(ia{sv}av)")) > 0) {
    TrayWatcher::MenuNode child;
    if ((r = read_node(m, child)) < 0) return r;
    node.children.push_back(std::move(child));
    if ((r = sd_bus_message_exit_container(m)) < 0) return r;
  }
  if (r < 0 || (r = sd_bus_message_exit_container(m)) < 0) return r;
  return sd_bus_message_exit_container(m) < 0 ? -1 : 1;
}

}  // namespace

// Asks for the layout from node 0, the root, at depth -1, which means all levels, with an empty
// list for all properties. The root itself is dropped and its children returned. A failed call
// gives an empty list, just as an empty menu does.
std::vector<TrayWatcher::MenuNode> TrayWatcher::menu() {
  auto name = item();
  Bus bus = open_bus();
  if (!name || !bus) return {};
  sd_bus_error error = SD_BUS_ERROR_NULL;
  sd_bus_message* reply = nullptr;
  std::vector<MenuNode> nodes;
  if (sd_bus_call_method(bus.get(), name->c_str(), "/MenuBar", "com.canonical.dbusmenu", "GetLayout", &error,
                         &reply, "iias", 0, -1, 0) >= 0) {
    std::uint32_t revision = 0;
    MenuNode root;
    // The revision comes before the layout in the reply, so it must be read to reach the root
    // node.
    if (sd_bus_message_read(reply, "u", &revision) >= 0 && read_node(reply, root) > 0)
      nodes = std::move(root.children);
  }
  sd_bus_error_free(&error);
  sd_bus_message_unref(reply);
  return nodes;
}

// Uses depth 0, so the reply carries no children, and reads just the leading revision.
std::optional<std::uint32_t> TrayWatcher::menu_revision() {
  auto name = item();
  Bus bus = open_bus();
  if (!name || !bus) return std::nullopt;
  sd_bus_error error = SD_BUS_ERROR_NULL;
  sd_bus_message* reply = nullptr;
  std::optional<std::uint32_t> revision;
  if (sd_bus_call_method(bus.get(), name->c_str(), "/MenuBar", "com.canonical.dbusmenu", "GetLayout", &error,
                         &reply, "iias", 0, 0, 0) >= 0) {
    std::uint32_t value = 0;
    if (sd_bus_message_read(reply, "u", &value) >= 0) revision = value;
  }
  sd_bus_error_free(&error);
  sd_bus_message_unref(reply);
  return revision;
}

// Returns the title alone. The icon name and pixmaps come before it in the structure and have to
// be passed over in order.
std::string TrayWatcher::tooltip() {
  auto name = item();
  Bus bus = open_bus();
  if (!name || !bus) return {};
  sd_bus_error error = SD_BUS_ERROR_NULL;
  sd_bus_message* reply = nullptr;
  std::string text;
  if (sd_bus_get_property(bus.get(), name->c_str(), "/StatusNotifierItem", "org.kde.StatusNotifierItem",
                          "ToolTip", &error, &reply, "(sa(iiay)ss)") >= 0 &&
      sd_bus_message_enter_container(reply, 'r', "sa(iiay)ss") > 0) {
    const char* icon = nullptr;
    const char* title = nullptr;
    const char* description = nullptr;
    if (sd_bus_message_read(reply, "s", &icon) >= 0 && sd_bus_message_skip(reply, "a(iiay)") >= 0 &&
        sd_bus_message_read(reply, "ss", &title, &description) >= 0) {
      // Copied here because title points into the reply, which is released below.
      text = title;
    }
  }
  sd_bus_error_free(&error);
  sd_bus_message_unref(reply);
  return text;
}

std::optional<bool> TrayWatcher::item_is_menu() {
  auto name = item();
  Bus bus = open_bus();
  if (!name || !bus) return std::nullopt;
  sd_bus_error error = SD_BUS_ERROR_NULL;
  int value = 0;
  const int r = sd_bus_get_property_trivial(bus.get(), name->c_str(), "/StatusNotifierItem",
                                            "org.kde.StatusNotifierItem", "ItemIsMenu", &error, 'b', &value);
  sd_bus_error_free(&error);
  if (r < 0) return std::nullopt;
  return value != 0;
}

// Reports the first pixmap in the list, with the length of its data rather than the data. A 22 by
// 22 icon in ARGB32 gives 1936 bytes (22 * 22 * 4). An empty list gives none.
std::optional<TrayWatcher::Icon> TrayWatcher::icon() {
  auto name = item();
  Bus bus = open_bus();
  if (!name || !bus) return std::nullopt;
  sd_bus_error error = SD_BUS_ERROR_NULL;
  sd_bus_message* reply = nullptr;
  std::optional<Icon> icon;
  if (sd_bus_get_property(bus.get(), name->c_str(), "/StatusNotifierItem", "org.kde.StatusNotifierItem",
                          "IconPixmap", &error, &reply, "a(iiay)") >= 0 &&
      sd_bus_message_enter_container(reply, 'a', "(iiay)") > 0 &&
      sd_bus_message_enter_container(reply, 'r', "iiay") > 0) {
    Icon found;
    const void* data = nullptr;
    if (sd_bus_message_read(reply, "ii", &found.width, &found.height) >= 0 &&
        sd_bus_message_read_array(reply, 'y', &data, &found.bytes) >= 0) {
      icon = found;
    }
  }
  sd_bus_error_free(&error);
  sd_bus_message_unref(reply);
  return icon;
}

// Sends the ids as one array and counts the entries that come back. An item that answers with an
// empty list gives 0 items and an empty error.
TrayWatcher::GroupAnswer TrayWatcher::group_properties(const std::vector<std::int32_t>& ids) {
  auto name = item();
  Bus bus = open_bus();
  if (!name || !bus) return {"no item", 0};
  sd_bus_message* call = nullptr;
  sd_bus_message* reply = nullptr;
  sd_bus_error error = SD_BUS_ERROR_NULL;
  GroupAnswer answer;
  int r = sd_bus_message_new_method_call(bus.get(), &call, name->c_str(), "/MenuBar",
                                         "com.canonical.dbusmenu", "GetGroupProperties");
  // The size is in bytes: three ids make 12. Each step runs only while r is not negative, so the
  // first failure is the one reported.
  if (r >= 0) r = sd_bus_message_append_array(call, 'i', ids.data(), ids.size() * sizeof(std::int32_t));
  if (r >= 0) r = sd_bus_message_append(call, "as", 0);
  // Ten million ids take a while to send and check under the sanitizers.
  if (r >= 0) r = sd_bus_call(bus.get(), call, 300'000'000, &error, &reply);
  answer.error = error_name(r, error);
  if (r >= 0 && sd_bus_message_enter_container(reply, 'a', "(ia{sv})") > 0) {
    while (sd_bus_message_at_end(reply, 0) == 0 && sd_bus_message_skip(reply, "(ia{sv})") >= 0)
      ++answer.items;
  }
  sd_bus_error_free(&error);
  sd_bus_message_unref(call);
  sd_bus_message_unref(reply);
  return answer;
}

// The variant takes its own type and value, here an empty string, and the last argument is the
// timestamp. No reply message is kept, but the call still waits for the answer, so an error from
// the item is returned.
std::string TrayWatcher::click(std::int32_t id, const std::string& event) {
  auto name = item();
  Bus bus = open_bus();
  if (!name || !bus) return "no item";
  sd_bus_error error = SD_BUS_ERROR_NULL;
  const int r = sd_bus_call_method(bus.get(), name->c_str(), "/MenuBar", "com.canonical.dbusmenu", "Event",
                                   &error, nullptr, "isvu", id, event.c_str(), "s", "", 0u);
  std::string result = error_name(r, error);
  sd_bus_error_free(&error);
  return result;
}

namespace {

// Without a text the second argument is the integer 0, so types must be "ii"; with one it must be
// "is". The arguments are variadic, and a mismatch would not be caught by the compiler.
std::string call_item(const std::optional<std::string>& name, const char* member, const char* types, int a,
                      const char* text = nullptr) {
  Bus bus = open_bus();
  if (!name || !bus) return "no item";
  sd_bus_error error = SD_BUS_ERROR_NULL;
  const int r =
      text != nullptr
          ? sd_bus_call_method(bus.get(), name->c_str(), "/StatusNotifierItem", "org.kde.StatusNotifierItem",
                               member, &error, nullptr, types, a, text)
          : sd_bus_call_method(bus.get(), name->c_str(), "/StatusNotifierItem", "org.kde.StatusNotifierItem",
                               member, &error, nullptr, types, a, 0);
  std::string result = error_name(r, error);
  sd_bus_error_free(&error);
  return result;
}

}  // namespace

std::string TrayWatcher::activate() {
  return call_item(item(), "Activate", "ii", 0);
}

std::string TrayWatcher::secondary_activate() {
  return call_item(item(), "SecondaryActivate", "ii", 0);
}

// Scrolls by a delta of 3.
std::string TrayWatcher::scroll() {
  return call_item(item(), "Scroll", "is", 3, "vertical");
}

// Sends the id as the text "1", so the signature is "ssvu" where click sends "isvu". An empty
// result means that the item accepted the call.
std::string TrayWatcher::bad_event() {
  auto name = item();
  Bus bus = open_bus();
  if (!name || !bus) return "no item";
  sd_bus_error error = SD_BUS_ERROR_NULL;
  const int r = sd_bus_call_method(bus.get(), name->c_str(), "/MenuBar", "com.canonical.dbusmenu", "Event",
                                   &error, nullptr, "ssvu", "1", "clicked", "s", "", 0u);
  std::string result = error_name(r, error);
  sd_bus_error_free(&error);
  return result;
}

}  // namespace vakro::test_support
