/*
 * Shows an icon with a menu by serving two objects on the session bus, the item and its menu, from
 * a single tray thread. create() connects and registers on the caller's thread, then hands the
 * connection to run(), which from then on alone touches the bus, the menu and the options. The
 * setters only fill a mutex-guarded queue and signal an eventfd; run() wakes, lets apply_queue()
 * take the change over and tells the host, which reads it back through the vtable handlers. Clicks
 * travel the other way, from those handlers to the owner's callbacks, still on the tray thread.
 */
#include "platform/status_notifier.h"

#include <poll.h>
#include <systemd/sd-bus.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>
#include <optional>
#include <set>
#include <string_view>
#include <system_error>
#include <thread>
#include <unordered_set>
#include <utility>

#include "platform/event_fd.h"
#include "platform/thread_start.h"

namespace vakro::platform {
namespace {

constexpr const char* kItemPath = "/StatusNotifierItem";
constexpr const char* kItemInterface = "org.kde.StatusNotifierItem";
constexpr const char* kMenuPath = "/MenuBar";
constexpr const char* kMenuInterface = "com.canonical.dbusmenu";
// Bounds each blocking call in connect(), so a bus or watcher that never answers holds up create()
// or the tray thread for about three seconds per call instead of indefinitely.
constexpr std::uint64_t kTrayCallTimeout = 3'000'000;  // microseconds
// The pause before the first try to reach the bus again, doubled after each
// failed try up to the last; a bus that comes back is reached within it.
constexpr std::chrono::milliseconds kFirstRetry{250};
constexpr std::chrono::milliseconds kLastRetry{4000};

// Starts at 1 because id 0 stands for the menu's root. Both counters are atomic since menus and
// trays may be built on different threads.
std::atomic<std::int32_t> next_menu_id{1};
std::atomic<int> next_item_number{1};

// Prefers the message the peer sent. Without one, `code` is taken as a negative errno, the way
// sd-bus returns failures, and is negated for strerror.
std::string bus_error_text(int code, const sd_bus_error* error) {
  if (error != nullptr && sd_bus_error_is_set(error) && error->message != nullptr) return error->message;
  return std::strerror(-code);
}

// No keyboard accelerators: an underscore stands for itself.
std::string menu_label(std::string_view label) {
  // The host reads a single underscore as an accelerator mark and a double one as a literal, so
  // "log_file" goes out as "log__file".
  std::string out;
  for (char c : label) {
    out.push_back(c);
    if (c == '_') out.push_back('_');
  }
  return out;
}

}  // namespace

// The order of the calls is the order in the menu, since nodes are kept and written out in
// sequence. `parent` is not checked here: append_layout() descends only into the root and
// submenus, so an item under any other id is not shown.
std::int32_t TrayMenu::add_item(std::string label, bool enabled, std::int32_t parent) {
  const std::int32_t id = next_menu_id.fetch_add(1);
  nodes_.push_back(Node{id, parent, false, false, std::move(label), enabled});
  return id;
}

// The parent is fixed at 0, so submenus built this way sit directly under the root and do not
// nest.
std::int32_t TrayMenu::add_submenu(std::string label) {
  const std::int32_t id = next_menu_id.fetch_add(1);
  nodes_.push_back(Node{id, 0, false, true, std::move(label), true});
  return id;
}

// Takes an id like the others, because the host addresses separators by id too, but the id is not
// returned: a separator delivers no click.
void TrayMenu::add_separator() {
  nodes_.push_back(Node{next_menu_id.fetch_add(1), 0, true, false, {}, true});
}

struct StatusNotifierTray::Impl {
  struct BusClose {
    // Sends what is still queued for writing before closing, so a reply or signal issued just
    // before the end is not dropped with the connection.
    void operator()(sd_bus* bus) const { sd_bus_flush_close_unref(bus); }
  };
  using Bus = std::unique_ptr<sd_bus, BusClose>;

  EventFd wake;
  std::string service_name;
  TrayIconOptions options;
  std::vector<std::uint8_t> argb;  // the icon in network byte order
  TrayHandlers handlers;

  // Guards the two queued values and `stop`, which are the fields that owner and tray thread both
  // write or read while the thread runs; `present` is atomic instead.
  std::mutex queue_mutex;
  // Empty means no change is waiting, which differs from a queued menu without items. A second
  // change before the thread wakes replaces the first, so only the latest is shown.
  std::optional<TrayMenu> queued_menu;
  std::optional<std::string> queued_tooltip;
  bool stop = false;
  std::atomic<bool> present{false};

  // The tray thread's own from here on (before it starts, create's).
  Bus bus;  // null while the connection is gone
  // The slots keep the two vtables registered with `this` as their user data. Impl must therefore
  // stay at one address while connected, which is why it cannot be copied.
  sd_bus_slot* item_slot = nullptr;
  sd_bus_slot* menu_slot = nullptr;
  TrayMenu menu;
  // Goes up with each applied menu and is sent both in LayoutUpdated and in the GetLayout reply,
  // so a host can tell whether the layout it holds is current.
  std::uint32_t revision = 1;
  std::jthread thread;

  explicit Impl(EventFd w) : wake(std::move(w)) {}
  // Matters mostly when create() fails after connecting, for example because no thread could be
  // started. After a normal run() the connection is already gone and this does nothing.
  ~Impl() { disconnect(); }
  Impl(const Impl&) = delete;
  Impl& operator=(const Impl&) = delete;

  // Returns null for id 0, as no node carries the root's id; callers that accept the root test for
  // 0 themselves. The pointer lasts until apply_queue() replaces the menu.
  const TrayMenu::Node* find(std::int32_t id) const {
    for (const auto& node : menu.nodes()) {
      if (node.id == id) return &node;
    }
    return nullptr;
  }
  // Connects, serves the item and its menu and registers the item; the
  // cause in words when that fails.
  std::expected<void, std::string> connect();
  void disconnect();
  void run();
  void apply_queue();
  bool stopping();
  // Sleeps until the owner wakes the thread or `pause` has passed.
  void pause(std::chrono::milliseconds pause);
  void announce(bool now_present, const std::string& cause);
};

namespace {

StatusNotifierTray::Impl& impl_of(void* userdata) {
  return *static_cast<StatusNotifierTray::Impl*>(userdata);
}

// Writes an array with one image, or an empty array when create() found no usable icon. The empty
// array still has to be opened and closed, or the reply would not match the property's signature.
int append_pixmaps(sd_bus_message* reply, const StatusNotifierTray::Impl& tray) {
  int r = sd_bus_message_open_container(reply, 'a', "(iiay)");
  if (r < 0) return r;
  if (!tray.argb.empty()) {
    if ((r = sd_bus_message_open_container(reply, 'r', "iiay")) < 0) return r;
    if ((r = sd_bus_message_append(reply, "ii", tray.options.icon.width, tray.options.icon.height)) < 0)
      return r;
    if ((r = sd_bus_message_append_array(reply, 'y', tray.argb.data(), tray.argb.size())) < 0) return r;
    if ((r = sd_bus_message_close_container(reply)) < 0) return r;
  }
  return sd_bus_message_close_container(reply);
}

// Answers all properties of kItemVtable by name. The type appended here must agree with the
// signature in the table, so a change to one needs the same change in the other.
int get_item_property(sd_bus*, const char*, const char*, const char* property, sd_bus_message* reply,
                      void* userdata, sd_bus_error*) {
  auto& tray = impl_of(userdata);
  const std::string_view name = property;
  if (name == "Category") return sd_bus_message_append(reply, "s", "ApplicationStatus");
  if (name == "Id") return sd_bus_message_append(reply, "s", tray.options.id.c_str());
  if (name == "Title") return sd_bus_message_append(reply, "s", tray.options.title.c_str());
  if (name == "Status") return sd_bus_message_append(reply, "s", "Active");
  if (name == "WindowId") return sd_bus_message_append(reply, "i", 0);
  if (name == "IconName" || name == "OverlayIconName" || name == "AttentionIconName") {
    return sd_bus_message_append(reply, "s", "");
  }
  if (name == "IconPixmap") return append_pixmaps(reply, tray);
  if (name == "ItemIsMenu") return sd_bus_message_append(reply, "b", 0);
  if (name == "Menu") return sd_bus_message_append(reply, "o", kMenuPath);
  if (name == "ToolTip") {
    // The tooltip struct is icon name, icon images, title and text. The text goes into the title
    // field; the image array is written with a count of 0, which sd-bus takes as an empty array.
    int r = sd_bus_message_open_container(reply, 'r', "sa(iiay)ss");
    if (r < 0) return r;
    if ((r = sd_bus_message_append(reply, "s", "")) < 0) return r;
    if ((r = sd_bus_message_append(reply, "a(iiay)", 0)) < 0) return r;
    if ((r = sd_bus_message_append(reply, "ss", tray.options.tooltip.c_str(), "")) < 0) return r;
    return sd_bus_message_close_container(reply);
  }
  return -ENOENT;
}

// The click position in the message is not read. The handler runs before the reply and on the tray
// thread, so while it works neither this caller nor any other request is answered.
int on_activate(sd_bus_message* message, void* userdata, sd_bus_error*) {
  auto& tray = impl_of(userdata);
  if (tray.handlers.activated) tray.handlers.activated();
  return sd_bus_reply_method_return(message, "");
}

// A secondary click, a scroll and a context-menu request change nothing.
int on_ignored(sd_bus_message* message, void*, sd_bus_error*) {
  return sd_bus_reply_method_return(message, "");
}

// Const tells hosts that they may cache the value: after create() nothing but the tooltip changes,
// so it alone is marked otherwise. A property that becomes changeable needs its flag changed and a
// signal sent.
const sd_bus_vtable kItemVtable[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_PROPERTY("Category", "s", get_item_property, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("Id", "s", get_item_property, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("Title", "s", get_item_property, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("Status", "s", get_item_property, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("WindowId", "i", get_item_property, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("IconName", "s", get_item_property, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("IconPixmap", "a(iiay)", get_item_property, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("OverlayIconName", "s", get_item_property, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("AttentionIconName", "s", get_item_property, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("ToolTip", "(sa(iiay)ss)", get_item_property, 0,
                    SD_BUS_VTABLE_PROPERTY_EMITS_INVALIDATION),
    SD_BUS_PROPERTY("ItemIsMenu", "b", get_item_property, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("Menu", "o", get_item_property, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_METHOD("ContextMenu", "ii", "", on_ignored, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("Activate", "ii", "", on_activate, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("SecondaryActivate", "ii", "", on_ignored, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("Scroll", "is", "", on_ignored, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_SIGNAL("NewTitle", "", 0),
    SD_BUS_SIGNAL("NewIcon", "", 0),
    SD_BUS_SIGNAL("NewToolTip", "", 0),
    SD_BUS_SIGNAL("NewStatus", "s", 0),
    SD_BUS_VTABLE_END};

using Names = std::set<std::string, std::less<>>;

// Copies the names out of the message into a set. The read yields 0 at the end of the array, which
// ends the loop without being an error; a negative value is passed on.
int read_names(sd_bus_message* message, Names& names) {
  int r = sd_bus_message_enter_container(message, 'a', "s");
  if (r < 0) return r;
  const char* name = nullptr;
  while ((r = sd_bus_message_read(message, "s", &name)) > 0) names.insert(name);
  if (r < 0) return r;
  return sd_bus_message_exit_container(message);
}

// An empty list of names is a request for all properties, not for none.
bool wanted(const Names& names, std::string_view name) {
  return names.empty() || names.contains(name);
}

// The properties of one item (id 0 is the root).
int append_properties(sd_bus_message* reply, const TrayMenu::Node* node, const Names& names) {
  int r = sd_bus_message_open_container(reply, 'a', "{sv}");
  if (r < 0) return r;
  // A null node is the root, which gets this property and nothing else. A submenu gets it in
  // addition to its label and enabled state.
  if (node == nullptr || node->submenu) {
    if (wanted(names, "children-display") &&
        (r = sd_bus_message_append(reply, "{sv}", "children-display", "s", "submenu")) < 0) {
      return r;
    }
  }
  if (node != nullptr) {
    if (node->separator) {
      if (wanted(names, "type") && (r = sd_bus_message_append(reply, "{sv}", "type", "s", "separator")) < 0) {
        return r;
      }
    } else {
      const std::string label = menu_label(node->label);
      if (wanted(names, "label") &&
          (r = sd_bus_message_append(reply, "{sv}", "label", "s", label.c_str())) < 0) {
        return r;
      }
      if (wanted(names, "enabled") &&
          (r = sd_bus_message_append(reply, "{sv}", "enabled", "b", node->enabled ? 1 : 0)) < 0) {
        return r;
      }
    }
  }
  return sd_bus_message_close_container(reply);
}

// Writes one node as id, properties and children, calling itself for the children. A negative
// depth means no limit and is passed down unchanged; otherwise it drops by one per level. With
// depth 1 at the root, the top items are written, but a submenu among them arrives with an empty
// child list.
int append_layout(sd_bus_message* reply, const TrayMenu& menu, const TrayMenu::Node* node, std::int32_t depth,
                  const Names& names) {
  const std::int32_t id = node == nullptr ? 0 : node->id;
  int r = sd_bus_message_open_container(reply, 'r', "ia{sv}av");
  if (r < 0) return r;
  if ((r = sd_bus_message_append(reply, "i", id)) < 0) return r;
  if ((r = append_properties(reply, node, names)) < 0) return r;
  if ((r = sd_bus_message_open_container(reply, 'a', "v")) < 0) return r;
  if (depth != 0 && (node == nullptr || node->submenu)) {
    for (const auto& child : menu.nodes()) {
      if (child.parent != id) continue;
      // Children travel as variants because a D-Bus signature cannot refer to itself; each variant
      // wraps the same struct as its parent.
      if ((r = sd_bus_message_open_container(reply, 'v', "(ia{sv}av)")) < 0) return r;
      if ((r = append_layout(reply, menu, &child, depth < 0 ? depth : depth - 1, names)) < 0) return r;
      if ((r = sd_bus_message_close_container(reply)) < 0) return r;
    }
  }
  if ((r = sd_bus_message_close_container(reply)) < 0) return r;
  return sd_bus_message_close_container(reply);
}

// The sd-bus call fills `error` and returns a negative errno, so a handler can return this
// directly and sd-bus sends the error reply.
int unknown_item(sd_bus_error* error, std::int32_t id) {
  return sd_bus_error_setf(error, SD_BUS_ERROR_INVALID_ARGS, "unknown menu item %d", static_cast<int>(id));
}

int on_get_layout(sd_bus_message* message, void* userdata, sd_bus_error* error) {
  auto& tray = impl_of(userdata);
  std::int32_t parent = 0;
  std::int32_t depth = -1;
  Names names;
  int r = sd_bus_message_read(message, "ii", &parent, &depth);
  if (r < 0 || (r = read_names(message, names)) < 0) return r;
  const TrayMenu::Node* node = nullptr;
  // Only a non-zero parent is looked up; for 0 the node stays null, which append_layout() takes as
  // the root.
  if (parent != 0 && (node = tray.find(parent)) == nullptr) return unknown_item(error, parent);
  sd_bus_message* reply = nullptr;
  if ((r = sd_bus_message_new_method_return(message, &reply)) < 0) return r;
  if ((r = sd_bus_message_append(reply, "u", tray.revision)) >= 0 &&
      (r = append_layout(reply, tray.menu, node, depth, names)) >= 0) {
    // A null bus makes sd-bus send on the connection the message belongs to. The reply is released
    // below whether or not sending worked, since sending takes its own reference.
    r = sd_bus_send(nullptr, reply, nullptr);
  }
  sd_bus_message_unref(reply);
  return r;
}

// A host asks for items it was shown, so more distinct ids than the menu
// has (with its root) cannot be meant; each id is answered once, so the
// reply never outgrows the menu.
int on_get_group_properties(sd_bus_message* message, void* userdata, sd_bus_error* error) {
  auto& tray = impl_of(userdata);
  const void* ids = nullptr;
  std::size_t size = 0;
  Names names;
  int r = sd_bus_message_read_array(message, 'i', &ids, &size);
  if (r < 0 || (r = read_names(message, names)) < 0) return r;
  const std::size_t most = tray.menu.nodes().size() + 1;
  std::unordered_set<std::int32_t> seen;
  std::vector<std::int32_t> asked;
  for (std::size_t i = 0; i < size / sizeof(std::int32_t); ++i) {
    std::int32_t id = 0;
    // Copying the bytes reads the id without assuming anything about the alignment or type of the
    // message's buffer.
    std::memcpy(&id, static_cast<const char*>(ids) + i * sizeof id, sizeof id);
    // Repeats are dropped before the count is checked. With three nodes the limit is 4: the list
    // 1,1,1,1,1 counts as one id and passes, while a fifth distinct id is refused.
    if (!seen.insert(id).second) continue;
    if (seen.size() > most) {
      return sd_bus_error_setf(error, SD_BUS_ERROR_INVALID_ARGS, "more ids than the menu's %zu items", most);
    }
    asked.push_back(id);
  }
  sd_bus_message* reply = nullptr;
  if ((r = sd_bus_message_new_method_return(message, &reply)) < 0) return r;
  r = sd_bus_message_open_container(reply, 'a', "(ia{sv})");
  for (const std::int32_t id : asked) {
    if (r < 0) break;
    const TrayMenu::Node* node = tray.find(id);
    // An id that is no longer in the menu is left out of the reply rather than failing the whole
    // request, since the host may still be asking about a menu just replaced.
    if (id != 0 && node == nullptr) continue;
    if ((r = sd_bus_message_open_container(reply, 'r', "ia{sv}")) < 0) break;
    if ((r = sd_bus_message_append(reply, "i", id)) < 0) break;
    if ((r = append_properties(reply, node, names)) < 0) break;
    r = sd_bus_message_close_container(reply);
  }
  if (r >= 0) r = sd_bus_message_close_container(reply);
  if (r >= 0) r = sd_bus_send(nullptr, reply, nullptr);
  sd_bus_message_unref(reply);
  return r;
}

int on_get_property(sd_bus_message* message, void* userdata, sd_bus_error* error) {
  auto& tray = impl_of(userdata);
  std::int32_t id = 0;
  const char* name = nullptr;
  int r = sd_bus_message_read(message, "is", &id, &name);
  if (r < 0) return r;
  const TrayMenu::Node* node = tray.find(id);
  if (node == nullptr) return unknown_item(error, id);
  const std::string_view property = name;
  // Follows the same split as append_properties(): a separator has a type but no label or enabled
  // state, and an ordinary item the reverse.
  if (property == "label" && !node->separator) {
    return sd_bus_reply_method_return(message, "v", "s", menu_label(node->label).c_str());
  }
  // The bool is promoted to int in the variable arguments, which is the width sd-bus reads for
  // "b".
  if (property == "enabled" && !node->separator)
    return sd_bus_reply_method_return(message, "v", "b", node->enabled);
  if (property == "type" && node->separator)
    return sd_bus_reply_method_return(message, "v", "s", "separator");
  return sd_bus_error_setf(error, SD_BUS_ERROR_INVALID_ARGS, "no property %s", name);
}

// Only "clicked" on an enabled item that is in the menu reaches the owner.
bool deliver_event(StatusNotifierTray::Impl& tray, std::int32_t id, std::string_view event) {
  const TrayMenu::Node* node = tray.find(id);
  if (node == nullptr) return false;
  if (event == "clicked" && !node->separator && !node->submenu && node->enabled &&
      tray.handlers.menu_clicked) {
    tray.handlers.menu_clicked(id);
  }
  return true;
}

int on_event(sd_bus_message* message, void* userdata, sd_bus_error* error) {
  auto& tray = impl_of(userdata);
  std::int32_t id = 0;
  const char* event = nullptr;
  int r = sd_bus_message_read(message, "is", &id, &event);
  if (r < 0) return r;
  const std::string kept = event;
  // Steps over the event's data and timestamp, which are not used.
  if ((r = sd_bus_message_skip(message, "vu")) < 0) return r;
  if (!deliver_event(tray, id, kept)) return unknown_item(error, id);
  return sd_bus_reply_method_return(message, "");
}

// Delivers the known events in order and collects the ids that are not in the menu. One stale id
// therefore does not stop the others; it comes back in the reply.
int on_event_group(sd_bus_message* message, void* userdata, sd_bus_error*) {
  auto& tray = impl_of(userdata);
  std::vector<std::int32_t> unknown;
  int r = sd_bus_message_enter_container(message, 'a', "(isvu)");
  if (r < 0) return r;
  while ((r = sd_bus_message_enter_container(message, 'r', "isvu")) > 0) {
    std::int32_t id = 0;
    const char* event = nullptr;
    if ((r = sd_bus_message_read(message, "is", &id, &event)) < 0) return r;
    const std::string kept = event;
    if ((r = sd_bus_message_skip(message, "vu")) < 0) return r;
    if ((r = sd_bus_message_exit_container(message)) < 0) return r;
    if (!deliver_event(tray, id, kept)) unknown.push_back(id);
  }
  if (r < 0 || (r = sd_bus_message_exit_container(message)) < 0) return r;
  sd_bus_message* reply = nullptr;
  if ((r = sd_bus_message_new_method_return(message, &reply)) < 0) return r;
  r = sd_bus_message_append_array(reply, 'i', unknown.data(), unknown.size() * sizeof(std::int32_t));
  if (r >= 0) r = sd_bus_send(nullptr, reply, nullptr);
  sd_bus_message_unref(reply);
  return r;
}

// The answer false tells the host that it need not fetch the layout again before showing. That
// holds because apply_queue() announces a new menu as soon as it takes effect.
int on_about_to_show(sd_bus_message* message, void* userdata, sd_bus_error* error) {
  auto& tray = impl_of(userdata);
  std::int32_t id = 0;
  int r = sd_bus_message_read(message, "i", &id);
  if (r < 0) return r;
  if (id != 0 && tray.find(id) == nullptr) return unknown_item(error, id);
  return sd_bus_reply_method_return(message, "b", 0);
}

int on_about_to_show_group(sd_bus_message* message, void* userdata, sd_bus_error*) {
  auto& tray = impl_of(userdata);
  const void* ids = nullptr;
  std::size_t size = 0;
  int r = sd_bus_message_read_array(message, 'i', &ids, &size);
  if (r < 0) return r;
  std::vector<std::int32_t> unknown;
  for (std::size_t i = 0; i < size / sizeof(std::int32_t); ++i) {
    std::int32_t id = 0;
    std::memcpy(&id, static_cast<const char*>(ids) + i * sizeof id, sizeof id);
    if (id != 0 && tray.find(id) == nullptr) unknown.push_back(id);
  }
  sd_bus_message* reply = nullptr;
  if ((r = sd_bus_message_new_method_return(message, &reply)) < 0) return r;
  // The first array would name the submenus that need a fresh layout and is empty for the same
  // reason as in on_about_to_show(); the second names the ids not found.
  r = sd_bus_message_append_array(reply, 'i', nullptr, 0);
  if (r >= 0)
    r = sd_bus_message_append_array(reply, 'i', unknown.data(), unknown.size() * sizeof(std::int32_t));
  if (r >= 0) r = sd_bus_send(nullptr, reply, nullptr);
  sd_bus_message_unref(reply);
  return r;
}

int get_menu_property(sd_bus*, const char*, const char*, const char* property, sd_bus_message* reply, void*,
                      sd_bus_error*) {
  const std::string_view name = property;
  if (name == "Version") return sd_bus_message_append(reply, "u", 3u);
  if (name == "TextDirection") return sd_bus_message_append(reply, "s", "ltr");
  if (name == "Status") return sd_bus_message_append(reply, "s", "normal");
  if (name == "IconThemePath") return sd_bus_message_append(reply, "as", 0);
  return -ENOENT;
}

const sd_bus_vtable kMenuVtable[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_PROPERTY("Version", "u", get_menu_property, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("TextDirection", "s", get_menu_property, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("Status", "s", get_menu_property, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("IconThemePath", "as", get_menu_property, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_METHOD("GetLayout", "iias", "u(ia{sv}av)", on_get_layout, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("GetGroupProperties", "aias", "a(ia{sv})", on_get_group_properties,
                  SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("GetProperty", "is", "v", on_get_property, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("Event", "isvu", "", on_event, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("EventGroup", "a(isvu)", "ai", on_event_group, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("AboutToShow", "i", "b", on_about_to_show, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("AboutToShowGroup", "ai", "aiai", on_about_to_show_group, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_SIGNAL("ItemsPropertiesUpdated", "a(ia{sv})a(ias)", 0),
    SD_BUS_SIGNAL("LayoutUpdated", "ui", 0),
    SD_BUS_SIGNAL("ItemActivationRequested", "iu", 0),
    SD_BUS_VTABLE_END};

}  // namespace

void StatusNotifierTray::Impl::apply_queue() {
  std::optional<TrayMenu> new_menu;
  std::optional<std::string> new_tooltip;
  {
    // The lock covers only the exchange. The bus calls below run without it, so set_menu() and
    // set_tooltip() never wait for bus traffic.
    std::lock_guard guard(queue_mutex);
    new_menu = std::exchange(queued_menu, std::nullopt);
    new_tooltip = std::exchange(queued_tooltip, std::nullopt);
  }
  // Without a connection the change is kept; the host reads it all anew
  // when the item registers again.
  if (new_menu) {
    menu = std::move(*new_menu);
    ++revision;
    // The final 0 names the root as the changed part, so the host reloads the whole menu. The
    // revision is raised first, and a GetLayout that follows returns the same number.
    if (bus) sd_bus_emit_signal(bus.get(), kMenuPath, kMenuInterface, "LayoutUpdated", "ui", revision, 0);
  }
  if (new_tooltip) {
    options.tooltip = std::move(*new_tooltip);
    if (bus) sd_bus_emit_signal(bus.get(), kItemPath, kItemInterface, "NewToolTip", "");
  }
}

// Works on locals and stores them in the members only after registration has succeeded, so a
// failed try leaves `bus` null and run() tries again later.
std::expected<void, std::string> StatusNotifierTray::Impl::connect() {
  sd_bus* raw = nullptr;
  if (const int opened = sd_bus_open_user(&raw); opened < 0) {
    return std::unexpected("no session bus: " + bus_error_text(opened, nullptr));
  }
  Bus fresh(raw);
  sd_bus_set_method_call_timeout(fresh.get(), kTrayCallTimeout);
  sd_bus* b = fresh.get();
  sd_bus_slot* item = nullptr;
  sd_bus_slot* menu_object = nullptr;
  // Captures by reference and so sees the pointers as they are when called; a slot that was never
  // created is still null, which the unref accepts.
  const auto drop_slots = [&] {
    sd_bus_slot_unref(item);
    sd_bus_slot_unref(menu_object);
  };
  int r = sd_bus_add_object_vtable(b, &item, kItemPath, kItemInterface, kItemVtable, this);
  if (r >= 0) r = sd_bus_add_object_vtable(b, &menu_object, kMenuPath, kMenuInterface, kMenuVtable, this);
  // The name is requested after both objects are in place, so whoever finds the name also finds
  // something that answers. It is the same name on each reconnect.
  if (r >= 0) r = sd_bus_request_name(b, service_name.c_str(), 0);
  if (r < 0) {
    drop_slots();
    return std::unexpected("the session bus refused the item: " + bus_error_text(r, nullptr));
  }
  sd_bus_error error = SD_BUS_ERROR_NULL;
  // Waits for the watcher's answer. Requests the host sends meanwhile are queued on the connection
  // and answered once run() processes it.
  r = sd_bus_call_method(b, "org.kde.StatusNotifierWatcher", "/StatusNotifierWatcher",
                         "org.kde.StatusNotifierWatcher", "RegisterStatusNotifierItem", &error, nullptr, "s",
                         service_name.c_str());
  if (r < 0) {
    std::string text = "no tray host on the bus: " + bus_error_text(r, &error);
    sd_bus_error_free(&error);
    drop_slots();
    return std::unexpected(std::move(text));
  }
  bus = std::move(fresh);
  item_slot = item;
  menu_slot = menu_object;
  return {};
}

// Releases the slots before the connection they belong to. The exchange leaves null behind, so a
// second call, as from run() and then ~Impl(), does no harm.
void StatusNotifierTray::Impl::disconnect() {
  sd_bus_slot_unref(std::exchange(item_slot, nullptr));
  sd_bus_slot_unref(std::exchange(menu_slot, nullptr));
  bus.reset();
}

bool StatusNotifierTray::Impl::stopping() {
  std::lock_guard guard(queue_mutex);
  return stop;
}

void StatusNotifierTray::Impl::pause(std::chrono::milliseconds pause) {
  pollfd waited{wake.fd(), POLLIN, 0};
  // The wake is drained so that the next wait can sleep again. A menu or tooltip change thus also
  // cuts the retry pause short and brings the next connection try forward.
  if (::poll(&waited, 1, static_cast<int>(pause.count())) > 0) wake.drain();
}

void StatusNotifierTray::Impl::announce(bool now_present, const std::string& cause) {
  // The exchange returns the previous state, so the owner is told about changes only, not about a
  // repeated loss or return.
  if (present.exchange(now_present) == now_present) return;
  if (handlers.presence_changed) handlers.presence_changed(now_present, cause);
}

void StatusNotifierTray::Impl::run() {
  std::chrono::milliseconds retry = kFirstRetry;
  for (;;) {
    if (stopping()) break;
    apply_queue();
    if (!bus) {
      pause(retry);
      if (stopping()) break;
      if (!connect()) {
        // With the bus gone, tries follow pauses of 250, 500, 1000, 2000 and then 4000 ms each; a
        // success resets this to 250.
        retry = std::min(retry * 2, kLastRetry);
        continue;
      }
      retry = kFirstRetry;
      announce(true, {});
      continue;
    }
    int processed = 0;
    // Each call handles at most one step, so it is repeated until nothing is left. Messages
    // already read into sd-bus's own buffer do not make the socket readable, and polling too early
    // could leave them waiting.
    while ((processed = sd_bus_process(bus.get(), nullptr)) > 0) {
    }
    if (processed < 0) {
      disconnect();
      announce(false, "the session bus connection ended: " + bus_error_text(processed, nullptr));
      continue;
    }
    // The largest value means sd-bus has no deadline, and the poll then waits without limit. The
    // deadline is an absolute CLOCK_MONOTONIC time in microseconds, so the same clock is read
    // here.
    std::uint64_t until = UINT64_MAX;
    sd_bus_get_timeout(bus.get(), &until);
    int timeout_ms = -1;
    if (until != UINT64_MAX) {
      timespec now{};
      clock_gettime(CLOCK_MONOTONIC, &now);
      const std::uint64_t now_us =
          static_cast<std::uint64_t>(now.tv_sec) * 1'000'000 + static_cast<std::uint64_t>(now.tv_nsec) / 1000;
      // Rounds up to whole milliseconds: 1500 us left gives (1500 + 999) / 1000 = 2. Rounding down
      // would wake just before the deadline and spin. The cap of 60000 keeps the value within int;
      // waking early only repeats the loop.
      timeout_ms = until <= now_us
                       ? 0
                       : static_cast<int>(std::min<std::uint64_t>((until - now_us + 999) / 1000, 60'000));
    }
    pollfd fds[2] = {{sd_bus_get_fd(bus.get()), static_cast<short>(sd_bus_get_events(bus.get())), 0},
                     {wake.fd(), POLLIN, 0}};
    if (::poll(fds, 2, timeout_ms) < 0 && errno != EINTR) {
      const int failure = errno;
      disconnect();
      announce(false, "the session bus could not be waited on: " + bus_error_text(-failure, nullptr));
      continue;
    }
    // Drained before the loop returns to stopping() and apply_queue(). A change queued after those
    // have looked signals again, so the next poll returns at once and no change is missed.
    if (fds[1].revents & POLLIN) wake.drain();
  }
  disconnect();
}

std::expected<std::unique_ptr<StatusNotifierTray>, std::string> StatusNotifierTray::create(
    TrayIconOptions options, TrayMenu menu, TrayHandlers handlers) {
  auto wake = EventFd::create();
  if (!wake) return std::unexpected(wake.error().message());
  auto impl = std::make_shared<Impl>(std::move(*wake));
  impl->options = std::move(options);
  impl->menu = std::move(menu);
  impl->handlers = std::move(handlers);
  const auto& icon = impl->options.icon;
  // The size must match the dimensions exactly, four bytes per pixel. An image that does not fit
  // leaves `argb` empty, and the tray is created without a picture instead of failing.
  if (icon.width > 0 && icon.height > 0 &&
      icon.rgba.size() == static_cast<std::size_t>(icon.width) * static_cast<std::size_t>(icon.height) * 4) {
    impl->argb.reserve(icon.rgba.size());
    for (std::size_t i = 0; i < icon.rgba.size(); i += 4) {
      // Moves alpha to the front of each pixel: the bytes 10 20 30 FF become FF 10 20 30.
      impl->argb.insert(impl->argb.end(),
                        {icon.rgba[i + 3], icon.rgba[i], icon.rgba[i + 1], icon.rgba[i + 2]});
    }
  }
  // Process id plus counter keeps several trays apart: in process 4321 the first is
  // "org.kde.StatusNotifierItem-4321-1", the second ends in "-2".
  impl->service_name = "org.kde.StatusNotifierItem-" + std::to_string(::getpid()) + "-" +
                       std::to_string(next_item_number.fetch_add(1));
  if (auto connected = impl->connect(); !connected) return std::unexpected(std::move(connected.error()));
  // Set directly rather than through announce(), so the owner gets no presence callback for the
  // first connection; the returned tray already says so.
  impl->present = true;
  // A fault on the tray's thread leaves no icon: the owner hears it is gone.
  try {
    // Started last, since from here on the thread owns the connection and menu. The callbacks hold
    // a plain pointer: the tray's destructor joins the thread before it lets go of Impl.
    impl->thread = start_thread({.name = "vakro-tray",
                                 .log_target = impl->options.log_target,
                                 .body = [raw_impl = impl.get()](std::stop_token) { raw_impl->run(); },
                                 .on_fault =
                                     [raw_impl = impl.get()] {
                                       raw_impl->disconnect();
                                       raw_impl->announce(false, "the tray's thread stopped on a fault");
                                     }});
  } catch (const std::system_error& failure) {
    return std::unexpected(std::string("no thread for the tray: ") + failure.what());
  }
  return std::unique_ptr<StatusNotifierTray>(new StatusNotifierTray(std::move(impl)));
}

// Sets the flag before signalling, so a thread woken by the signal finds it set. The join waits
// for a handler or bus call in progress; destroying the tray from one of its own handlers would
// make the thread join itself.
StatusNotifierTray::~StatusNotifierTray() {
  {
    std::lock_guard guard(impl_->queue_mutex);
    impl_->stop = true;
  }
  impl_->wake.signal();
  if (impl_->thread.joinable()) impl_->thread.join();
}

bool StatusNotifierTray::present() const {
  return impl_->present;
}

void StatusNotifierTray::set_menu(TrayMenu menu) {
  {
    std::lock_guard guard(impl_->queue_mutex);
    impl_->queued_menu = std::move(menu);
  }
  // Signalled after the value is stored and the lock released, so the woken thread finds the
  // change and does not run into the mutex.
  impl_->wake.signal();
}

void StatusNotifierTray::set_tooltip(std::string text) {
  {
    std::lock_guard guard(impl_->queue_mutex);
    impl_->queued_tooltip = std::move(text);
  }
  impl_->wake.signal();
}

}  // namespace vakro::platform
