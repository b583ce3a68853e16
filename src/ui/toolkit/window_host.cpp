#include "ui/toolkit/window_host.h"

#define GLFW_INCLUDE_NONE
#define GL_GLEXT_PROTOTYPES
#include <GL/gl.h>
#include <GLFW/glfw3.h>
#include <backends/imgui_impl_glfw.h>
#include <backends/imgui_impl_opengl3.h>
#include <imgui_internal.h>

#include <array>
#include <charconv>
#include <cmath>
#include <mutex>
#include <optional>
#include <thread>

#include "base/log.h"
#include "platform/desktop_settings.h"
#include "platform/environment.h"
#include "platform/open_uri.h"
#include "settings/settings.h"
#include "ui/toolkit/display_loss.h"
#include "ui/toolkit/partial_redraw.h"
#include "ui/toolkit/persisted_state_file.h"
#include "ui/toolkit/sub_buffer_copy.h"
#include "ui/toolkit/window_geometry.h"
#include "ui/toolkit/x11_clipboard.h"

namespace vakro::ui {
namespace {

constexpr std::string_view kTarget = "vakro::ui::window";

// GLFW's last error text, or a stand-in when it kept none.
std::string glfw_error() {
  const char* text = nullptr;
  glfwGetError(&text);
  return text != nullptr && *text != '\0' ? std::string(text) : std::string("no reason given");
}

class GlfwLibrary {
 public:
  GlfwLibrary() {
    glfwSetErrorCallback(
        [](int code, const char* text) { log::debug(kTarget, "GLFW error {}: {}", code, text ? text : ""); });
    ok_ = glfwInit() == GLFW_TRUE;
    if (!ok_) error_ = glfw_error();
  }
  ~GlfwLibrary() {
    if (ok_) glfwTerminate();
  }
  GlfwLibrary(const GlfwLibrary&) = delete;
  GlfwLibrary& operator=(const GlfwLibrary&) = delete;
  bool ok() const { return ok_; }
  const std::string& error() const { return error_; }

 private:
  bool ok_ = false;
  std::string error_;
};

// What the user should do when the display cannot show the window; this
// build's GLFW draws through X11 alone.
std::string no_display_text(std::string_view problem) {
  const std::optional<std::string> display = platform::process_environment()("DISPLAY");
  if (!display || display->empty()) {
    return "no display: set DISPLAY to the X display the window should open on (DISPLAY is not set)";
  }
  return fmt::format("no display: set DISPLAY to an X display that can show the window (\"{}\": {})",
                     *display, problem);
}

Modifiers modifiers_of(int mods) {
  return {(mods & GLFW_MOD_CONTROL) != 0, (mods & GLFW_MOD_SHIFT) != 0, (mods & GLFW_MOD_ALT) != 0,
          (mods & GLFW_MOD_SUPER) != 0};
}

Modifiers current_modifiers(GLFWwindow* window) {
  auto down = [window](int a, int b) {
    return glfwGetKey(window, a) == GLFW_PRESS || glfwGetKey(window, b) == GLFW_PRESS;
  };
  return {down(GLFW_KEY_LEFT_CONTROL, GLFW_KEY_RIGHT_CONTROL),
          down(GLFW_KEY_LEFT_SHIFT, GLFW_KEY_RIGHT_SHIFT), down(GLFW_KEY_LEFT_ALT, GLFW_KEY_RIGHT_ALT),
          down(GLFW_KEY_LEFT_SUPER, GLFW_KEY_RIGHT_SUPER)};
}

// What the window's callbacks reach through its user pointer, and what
// they tell of the window: a pass reads these instead of asking the X
// server, so a pass of a hidden window costs no round trip.
struct CallbackTarget {
  GuiContext* gui = nullptr;
  PointScale scale;  // the last pass's, for pointer positions in points
  WindowRect rect;   // screen coordinates
  int frame_width = 0;
  int frame_height = 0;
  bool visible = false;
  bool focused = false;
  bool minimized = false;
  bool maximized = false;
  // The rectangle the window had before the host maximised it: the one
  // saved while it stays maximised, as restoring brings it back.
  std::optional<WindowRect> restored;
  // Where the last motion event put the pointer, in window coordinates.
  std::optional<std::array<double, 2>> cursor;
};

CallbackTarget& target_of(GLFWwindow* window) {
  return *static_cast<CallbackTarget*>(glfwGetWindowUserPointer(window));
}

GuiContext& gui_of(GLFWwindow* window) {
  return *target_of(window).gui;
}

void install_callbacks(GLFWwindow* window) {
  glfwSetCursorPosCallback(window, [](GLFWwindow* w, double x, double y) {
    target_of(w).cursor = {x, y};
    gui_of(w).push_input(PointerMoved{target_of(w).scale.to_points(x, y)});
  });
  glfwSetCursorEnterCallback(window, [](GLFWwindow* w, int entered) {
    if (!entered) gui_of(w).push_input(PointerGone{});
  });
  glfwSetMouseButtonCallback(window, [](GLFWwindow* w, int button, int action, int mods) {
    if (button > GLFW_MOUSE_BUTTON_MIDDLE) return;
    // A button goes down where the motions before it left the pointer:
    // glfwGetCursorPos asks the server, where the pointer may have moved on
    // since (a click and a quick move away while a pass runs).
    double x = 0, y = 0;
    if (const auto& cursor = target_of(w).cursor) {
      x = (*cursor)[0];
      y = (*cursor)[1];
    } else {
      glfwGetCursorPos(w, &x, &y);
    }
    // GLFW numbers the middle button 2 and the secondary 1, as we do.
    PointerButtonEvent event;
    event.position = target_of(w).scale.to_points(x, y);
    event.button = static_cast<PointerButton>(button);
    event.pressed = action == GLFW_PRESS;
    event.modifiers = modifiers_of(mods);
    gui_of(w).push_input(event);
  });
  glfwSetScrollCallback(window, [](GLFWwindow* w, double x, double y) {
    gui_of(w).push_input(MouseWheel{WheelUnit::Line,
                                    {static_cast<float>(x), static_cast<float>(y)},
                                    WheelPhase::Moving,
                                    current_modifiers(w)});
  });
  glfwSetKeyCallback(window, [](GLFWwindow* w, int key, int, int action, int mods) {
    KeyEvent event;
    event.key = key;
    event.pressed = action != GLFW_RELEASE;
    event.repeat = action == GLFW_REPEAT;
    event.modifiers = modifiers_of(mods);
    gui_of(w).push_input(event);
  });
  glfwSetCharCallback(window, [](GLFWwindow* w, unsigned int code) {
    char text[5] = {};
    ImTextCharToUtf8(text, code);
    gui_of(w).push_input(TextEvent{text});
  });
  glfwSetWindowFocusCallback(window, [](GLFWwindow* w, int focused) {
    target_of(w).focused = focused != 0;
    gui_of(w).push_input(FocusEvent{focused != 0});
  });
  glfwSetWindowCloseCallback(window, [](GLFWwindow* w) {
    // The app decides in its next pass; until then the window stays.
    glfwSetWindowShouldClose(w, GLFW_FALSE);
    gui_of(w).push_input(CloseRequested{});
  });
  glfwSetWindowContentScaleCallback(window, [](GLFWwindow* w, float, float) { gui_of(w).request_repaint(); });
  glfwSetWindowMaximizeCallback(window, [](GLFWwindow* w, int maximized) {
    target_of(w).maximized = maximized != 0;
    if (maximized == 0) target_of(w).restored.reset();
    gui_of(w).request_repaint();
  });
  glfwSetWindowPosCallback(window, [](GLFWwindow* w, int x, int y) {
    target_of(w).rect.x = x;
    target_of(w).rect.y = y;
  });
  glfwSetFramebufferSizeCallback(window, [](GLFWwindow* w, int width, int height) {
    target_of(w).frame_width = width;
    target_of(w).frame_height = height;
    gui_of(w).request_repaint();
  });
  glfwSetWindowRefreshCallback(window, [](GLFWwindow* w) { gui_of(w).request_repaint(); });
  glfwSetWindowSizeCallback(window, [](GLFWwindow* w, int width, int height) {
    target_of(w).rect.width = width;
    target_of(w).rect.height = height;
    gui_of(w).request_repaint();
  });
  glfwSetWindowIconifyCallback(window, [](GLFWwindow* w, int minimized) {
    target_of(w).minimized = minimized != 0;
    gui_of(w).request_repaint();
  });
}

std::optional<WindowRect> parse_geometry(std::string_view text) {
  std::array<int, 4> values{};
  std::size_t at = 0;
  for (std::size_t i = 0; i < 4; ++i) {
    const auto end = i < 3 ? text.find(',', at) : text.size();
    if (end == std::string_view::npos) return std::nullopt;
    const auto part = text.substr(at, end - at);
    const auto [ptr, ec] = std::from_chars(part.data(), part.data() + part.size(), values[i]);
    if (ec != std::errc() || ptr != part.data() + part.size()) return std::nullopt;
    at = end + 1;
  }
  if (values[2] <= 0 || values[3] <= 0 || values[2] > kLargestWindowSide || values[3] > kLargestWindowSide)
    return std::nullopt;
  return WindowRect{values[0], values[1], values[2], values[3]};
}

// The saved placement; none without a readable rectangle.
std::optional<WindowPlacement> saved_placement(const settings::PersistedState& state) {
  const auto text = state.text(kGeometryKey);
  const std::optional<WindowRect> rect = text ? parse_geometry(*text) : std::nullopt;
  if (!rect) return std::nullopt;
  return WindowPlacement{*rect, state.text(kMaximizedKey) == "true"};
}

// What the state keeps of the window's place.
void store_placement(settings::PersistedState& state, const CallbackTarget& target) {
  const bool maximized = target.maximized;
  const WindowRect& rect = maximized && target.restored ? *target.restored : target.rect;
  state.set_text(kGeometryKey, fmt::format("{},{},{},{}", rect.x, rect.y, rect.width, rect.height));
  state.set_text(kMaximizedKey, maximized ? "true" : "false");
}

// The monitors' work areas, the primary first (GLFW lists it first).
std::vector<WindowRect> monitor_work_areas() {
  int count = 0;
  GLFWmonitor** monitors = glfwGetMonitors(&count);
  std::vector<WindowRect> areas;
  for (int i = 0; i < count; ++i) {
    WindowRect area;
    glfwGetMonitorWorkarea(monitors[i], &area.x, &area.y, &area.width, &area.height);
    areas.push_back(area);
  }
  return areas;
}

class Cursors {
 public:
  Cursors() {
    cursors_[static_cast<std::size_t>(CursorIcon::PointingHand)] = glfwCreateStandardCursor(GLFW_HAND_CURSOR);
    cursors_[static_cast<std::size_t>(CursorIcon::Text)] = glfwCreateStandardCursor(GLFW_IBEAM_CURSOR);
    cursors_[static_cast<std::size_t>(CursorIcon::ResizeHorizontal)] =
        glfwCreateStandardCursor(GLFW_HRESIZE_CURSOR);
    cursors_[static_cast<std::size_t>(CursorIcon::ResizeVertical)] =
        glfwCreateStandardCursor(GLFW_VRESIZE_CURSOR);
    CursorImage zoom = zoom_in_cursor_image();
    const GLFWimage image{zoom.image.width, zoom.image.height, zoom.image.rgba.data()};
    GLFWcursor* made = glfwCreateCursor(&image, zoom.hot_x, zoom.hot_y);
    if (made == nullptr) log::warn(kTarget, "the zoom-in cursor could not be made; the arrow stands in");
    cursors_[static_cast<std::size_t>(CursorIcon::ZoomIn)] = made;
  }
  ~Cursors() {
    for (GLFWcursor* cursor : cursors_) {
      if (cursor != nullptr) glfwDestroyCursor(cursor);
    }
  }
  Cursors(const Cursors&) = delete;
  Cursors& operator=(const Cursors&) = delete;
  // `icon` is one GLFW has (see shown_cursor); the others show the arrow.
  void apply(GLFWwindow* window, CursorIcon icon) {
    if (icon == current_) return;
    current_ = icon;
    const auto index = static_cast<std::size_t>(icon);
    glfwSetCursor(window, index < cursors_.size() ? cursors_[index] : nullptr);
  }

 private:
  std::array<GLFWcursor*, static_cast<std::size_t>(CursorIcon::ZoomIn) + 1> cursors_{};
  CursorIcon current_ = CursorIcon::Default;
};

// Wakes the window's event wait from any thread, and never once GLFW is
// being shut down (a wake may already be on its way when the host ends).
// The window thread's own requests need no wake: its loop looks at the
// deadline again before it waits.
class WakeGate {
 public:
  void wake() {
    if (std::this_thread::get_id() == window_thread_) return;
    const std::lock_guard lock(mutex_);
    if (open_) glfwPostEmptyEvent();
  }
  void close() {
    const std::lock_guard lock(mutex_);
    open_ = false;
  }

 private:
  const std::thread::id window_thread_ = std::this_thread::get_id();
  std::mutex mutex_;
  bool open_ = true;
};

// The window's last picture, kept for a pass that redraws a rectangle of
// it. Where the display copies part of the back buffer to the screen and
// leaves the back buffer as it was (GLX_MESA_copy_sub_buffer, Mesa's
// drivers), the back buffer keeps it: such a pass draws its rectangle there
// and shows only that. A swap leaves the back buffer undefined (GLX), so
// the first such pass after one draws and shows the whole window. Without
// the copy, a framebuffer of our own keeps the picture and goes whole to
// the back buffer before each swap. Window thread, its GL context current.
class KeptPicture {
 public:
  explicit KeptPicture(SubBufferCopy copy) : copy_(std::move(copy)) {}
  ~KeptPicture() { release(); }
  KeptPicture(const KeptPicture&) = delete;
  KeptPicture& operator=(const KeptPicture&) = delete;

  // Binds where a pass of `width` × `height` pixels draws; true when what
  // is kept there is the last picture whole, so the pass may draw a part.
  bool begin(int width, int height) {
    const bool resized = width != width_ || height != height_;
    width_ = width;
    height_ = height;
    if (resized) whole_ = false;
    if (copy_ || !framebuffer(width, height)) {
      glBindFramebuffer(GL_FRAMEBUFFER, 0);
      return copy_ && whole_;
    }
    return whole_;
  }
  // Shows the picture drawn, all of it or `box`. `complete` runs first,
  // once the back buffer holds the whole picture (a screenshot reads it).
  void end(GLFWwindow* window, const std::optional<PixelBox>& box, const std::function<void()>& complete) {
    if (!copy_ && framebuffer_ != 0) {
      glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer_);
      glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
      glBlitFramebuffer(0, 0, width_, height_, 0, 0, width_, height_, GL_COLOR_BUFFER_BIT, GL_NEAREST);
      glBindFramebuffer(GL_FRAMEBUFFER, 0);
      whole_ = true;
    }
    complete();
    if (!copy_ || !box) {
      glfwSwapBuffers(window);
      if (copy_) whole_ = false;
      return;
    }
    // A part of the picture, or all of it when the back buffer was drawn whole anew.
    if (whole_) {
      copy_(box->x0, height_ - box->y1, box->width(), box->height());
    } else {
      copy_(0, 0, width_, height_);
    }
    whole_ = true;
  }
  // The last picture no longer follows the passes (they ran hidden).
  void forget() { whole_ = false; }

 private:
  bool framebuffer(int width, int height) {
    if (failed_) return false;
    if (framebuffer_ != 0 && width == made_width_ && height == made_height_) {
      glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
      return true;
    }
    release();
    glGenFramebuffers(1, &framebuffer_);
    glGenRenderbuffers(1, &colour_);
    glBindRenderbuffer(GL_RENDERBUFFER, colour_);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width, height);
    glBindRenderbuffer(GL_RENDERBUFFER, 0);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colour_);
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
      log::warn(kTarget, "no framebuffer of {} × {} pixels: every pass draws the whole window", width,
                height);
      glBindFramebuffer(GL_FRAMEBUFFER, 0);
      release();
      failed_ = true;
      return false;
    }
    made_width_ = width;
    made_height_ = height;
    return true;
  }
  void release() {
    if (framebuffer_ != 0) glDeleteFramebuffers(1, &framebuffer_);
    if (colour_ != 0) glDeleteRenderbuffers(1, &colour_);
    framebuffer_ = colour_ = 0;
    made_width_ = made_height_ = 0;
    whole_ = false;
  }

  SubBufferCopy copy_;
  GLuint framebuffer_ = 0;
  GLuint colour_ = 0;
  int made_width_ = 0;
  int made_height_ = 0;
  int width_ = 0;
  int height_ = 0;
  bool whole_ = false;
  bool failed_ = false;
};

// One open window and what the host keeps for it between passes: made by
// open_window, driven by run_pass and apply_window_commands, ended by
// shut_down. Its destructor also undoes an opening that failed half-way.
struct OpenWindow {
  OpenWindow() = default;
  ~OpenWindow();
  OpenWindow(const OpenWindow&) = delete;
  OpenWindow& operator=(const OpenWindow&) = delete;

  GLFWwindow* window = nullptr;
  std::shared_ptr<GuiContext> gui;
  CallbackTarget target;
  Vec2 min_inner_size;
  bool imgui_glfw = false;    // ImGui's GLFW back-end is set up
  bool imgui_opengl = false;  // and its OpenGL 3 renderer
  bool hooked = false;        // the context draws, uploads and copies through this window
  bool device_objects = false;
  GLuint font_texture = 0;  // the atlas's, ours rather than the renderer's
  std::shared_ptr<WakeGate> wake_gate = std::make_shared<WakeGate>();
  std::optional<Cursors> cursors;
  std::optional<platform::ColorSchemeWatcher> watcher;
  std::unique_ptr<WindowAppInterface> app;
  std::optional<WindowDrag> drag;
  std::optional<KeptPicture> picture;  // while the GL context lives
  Clock::time_point started = Clock::now();
  Clock::time_point last_pass = started;
  bool swapped = false;
  bool drew_content = false;  // a frame with more than the background went on screen
  PassObserver after_pass;
};

void release(OpenWindow& w) {
  w.watcher.reset();
  if (w.hooked) {
    w.gui->scheduler().set_waker({});
    w.wake_gate->close();
    w.gui->images().set_texture_functions({});  // frees the textures while the GL context lives
    w.gui->font_store().set_atlas_uploader({});
    w.gui->set_raw_input_hook({});
    w.gui->requests().set_clipboard({});
    w.hooked = false;
  }
  w.app.reset();
  if (w.gui) ImGui::SetCurrentContext(w.gui->imgui());
  if (w.font_texture != 0) glDeleteTextures(1, &w.font_texture);
  w.font_texture = 0;
  w.picture.reset();
  if (w.imgui_opengl) {
    ImGui_ImplOpenGL3_Shutdown();
    // The atlas texture dies with the GL context; the next host uploads anew.
    w.gui->font_store().invalidate_texture();
  }
  if (w.imgui_glfw) ImGui_ImplGlfw_Shutdown();
  w.imgui_opengl = w.imgui_glfw = false;
  w.cursors.reset();
  if (w.window != nullptr) glfwDestroyWindow(w.window);
  w.window = nullptr;
}

OpenWindow::~OpenWindow() {
  release(*this);
}

GLuint texture_id(ImTextureID id) {
  return static_cast<GLuint>(reinterpret_cast<std::intptr_t>(id));
}

// ImGui's renderer makes a font texture with its other objects, as RGBA of
// the atlas in use: it is handed a one-pixel stand-in instead, whose
// texture goes at once, so the atlas's pixels never grow to RGBA.
bool create_device_objects() {
  ImGuiIO& io = ImGui::GetIO();
  ImFontAtlas stand_in;
  stand_in.TexPixelsRGBA32 = static_cast<unsigned int*>(IM_ALLOC(sizeof(unsigned int)));
  *stand_in.TexPixelsRGBA32 = 0;
  stand_in.TexWidth = stand_in.TexHeight = 1;
  ImFontAtlas* const atlas = io.Fonts;
  io.Fonts = &stand_in;
  const bool made = ImGui_ImplOpenGL3_CreateDeviceObjects();
  ImGui_ImplOpenGL3_DestroyFontsTexture();
  io.Fonts = atlas;
  return made;
}

// The atlas's texture: its 8-bit coverage in the red channel, read as white
// ink of that alpha (OpenGL 3.3's swizzle), a quarter of RGBA on the GPU
// and in a software renderer's copy; RGBA where the driver has no swizzle.
GLuint upload_font_texture(ImFontAtlas& atlas) {
  GLint major = 0, minor = 0;
  glGetIntegerv(GL_MAJOR_VERSION, &major);
  glGetIntegerv(GL_MINOR_VERSION, &minor);
  const bool swizzle = major > 3 || (major == 3 && minor >= 3);
  GLuint texture = 0;
  glGenTextures(1, &texture);
  glBindTexture(GL_TEXTURE_2D, texture);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  if (swizzle && atlas.TexPixelsAlpha8 != nullptr) {
    static constexpr GLint kWhiteInk[] = {GL_ONE, GL_ONE, GL_ONE, GL_RED};
    glTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_RGBA, kWhiteInk);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, atlas.TexWidth, atlas.TexHeight, 0, GL_RED, GL_UNSIGNED_BYTE,
                 atlas.TexPixelsAlpha8);
  } else {
    unsigned char* pixels = nullptr;
    int width = 0, height = 0;
    atlas.GetTexDataAsRGBA32(&pixels, &width, &height);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
  }
  atlas.SetTexID(reinterpret_cast<ImTextureID>(static_cast<std::intptr_t>(texture)));
  return texture;
}

// The context uploads, draws pictures, copies and wakes through this window.
void hook_context(OpenWindow& w) {
  GuiContext& gui = *w.gui;
  GLFWwindow* window = w.window;
  gui.font_store().set_atlas_uploader([&w](ImFontAtlas& atlas) {
    if (!w.device_objects) w.device_objects = create_device_objects();
    if (w.font_texture != 0) glDeleteTextures(1, &w.font_texture);
    w.font_texture = upload_font_texture(atlas);
  });
  gui.scheduler().set_waker([gate = w.wake_gate] { gate->wake(); });
  // Sampling set once; the pixels come whole or in bands of full rows, so
  // a band's rows follow each other in the picture's buffer.
  const auto make_texture = [](int width, int height, const void* pixels) {
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
    return reinterpret_cast<ImTextureID>(static_cast<std::intptr_t>(texture));
  };
  gui.images().set_texture_functions(
      {.create =
           [make_texture](const DecodedImage& image) {
             return make_texture(image.width, image.height, image.rgba.data());
           },
       .destroy =
           [](ImTextureID id) {
             const GLuint texture = texture_id(id);
             glDeleteTextures(1, &texture);
           },
       .allocate = [make_texture](int width, int height) { return make_texture(width, height, nullptr); },
       .upload_rows =
           [](ImTextureID id, const DecodedImage& image, int begin, int end) {
             glBindTexture(GL_TEXTURE_2D, texture_id(id));
             glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
             glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
             glTexSubImage2D(GL_TEXTURE_2D, 0, 0, begin, image.width, end - begin, GL_RGBA, GL_UNSIGNED_BYTE,
                             image.rgba.data() + std::size_t(begin) * std::size_t(image.width) * 4);
           }});
  auto clipboard = std::make_shared<X11Clipboard>(window);
  gui.requests().set_clipboard({[clipboard] { return clipboard->text(); },
                                [clipboard](std::string_view text) { clipboard->set_text(text); }});
  w.hooked = true;
}

// Creates the window unmapped, places and sizes it (the saved placement
// fitted to the monitors there are now, else the options' size in points
// at the screen's content scale), sets up OpenGL and ImGui's back-ends,
// hooks the context and shows the window unless it opens hidden.
std::expected<std::unique_ptr<OpenWindow>, std::string> open_window(
    const WindowOptions& options, const HostOptions& host, const std::optional<WindowPlacement>& saved) {
  glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
  glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 2);
  glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);
  glfwWindowHint(GLFW_OPENGL_FORWARD_COMPAT, GLFW_TRUE);
  glfwWindowHint(GLFW_DECORATED, options.decorations ? GLFW_TRUE : GLFW_FALSE);
  glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
  glfwWindowHintString(GLFW_X11_CLASS_NAME, options.app_id.c_str());
  glfwWindowHintString(GLFW_X11_INSTANCE_NAME, options.app_id.c_str());

  // X11 windows count pixels: points become window units by the screen's scale.
  float screen_scale = 1.0f;
  if (GLFWmonitor* monitor = glfwGetPrimaryMonitor())
    glfwGetMonitorContentScale(monitor, &screen_scale, nullptr);
  const PointScale scale = PointScale::of(1, 1, 1, 1, screen_scale);
  const int min_width = scale.to_units(options.min_inner_size.x);
  const int min_height = scale.to_units(options.min_inner_size.y);
  std::optional<WindowPlacement> placed;
  int width = scale.to_units(options.inner_size.x);
  int height = scale.to_units(options.inner_size.y);
  if (saved) {
    placed = fit_to_monitors(*saved, monitor_work_areas(), min_width, min_height,
                             scale.to_units(options.title_bar_height));
    if (placed->rect != saved->rect) {
      log::info(kTarget,
                "the saved window {} × {} at ({}, {}) opens as {} × {} at ({}, {}) on these monitors",
                saved->rect.width, saved->rect.height, saved->rect.x, saved->rect.y, placed->rect.width,
                placed->rect.height, placed->rect.x, placed->rect.y);
    }
    width = placed->rect.width;
    height = placed->rect.height;
  }
  glfwWindowHint(GLFW_MAXIMIZED, placed && placed->maximized ? GLFW_TRUE : GLFW_FALSE);

  auto opened = std::make_unique<OpenWindow>();
  OpenWindow& w = *opened;
  w.min_inner_size = options.min_inner_size;
  w.window = glfwCreateWindow(width, height, options.title.c_str(), nullptr, nullptr);
  if (w.window == nullptr) return std::unexpected(no_display_text(glfw_error()));
  glfwMakeContextCurrent(w.window);
  glfwSwapInterval(1);
  // The minimum holds where the work area has room for it.
  glfwSetWindowSizeLimits(w.window, std::min(min_width, width), std::min(min_height, height), GLFW_DONT_CARE,
                          GLFW_DONT_CARE);
  if (placed) {
    glfwSetWindowPos(w.window, placed->rect.x, placed->rect.y);
    if (placed->maximized) w.target.restored = placed->rect;
  }
  if (options.icon && options.icon->width > 0 &&
      options.icon->rgba.size() == static_cast<std::size_t>(options.icon->width * options.icon->height * 4)) {
    GLFWimage image{options.icon->width, options.icon->height,
                    const_cast<unsigned char*>(options.icon->rgba.data())};
    glfwSetWindowIcon(w.window, 1, &image);
  }

  if (host.await_gui) {
    w.gui = host.await_gui();
    w.gui->take_over_thread();
  } else {
    w.gui = host.gui ? host.gui : GuiContext::create();
  }
  w.after_pass = host.after_pass;
  w.target.gui = w.gui.get();
  w.target.scale = scale;
  glfwSetWindowUserPointer(w.window, &w.target);
  ImGui::SetCurrentContext(w.gui->imgui());
  ImGui_ImplGlfw_InitForOpenGL(w.window, false);  // key map only; input comes through our queue
  w.imgui_glfw = true;
  if (!ImGui_ImplOpenGL3_Init("#version 150")) return std::unexpected(std::string(kNoAdapter));
  w.imgui_opengl = true;
  w.picture.emplace(sub_buffer_copy(w.window));
  hook_context(w);
  install_callbacks(w.window);
  w.cursors.emplace();

  if (host.follow_desktop_theme) {
    auto dark_of = [](platform::ColorScheme scheme) -> std::optional<bool> {
      if (scheme == platform::ColorScheme::Dark) return true;
      if (scheme == platform::ColorScheme::Light) return false;
      return std::nullopt;
    };
    const auto scheme = platform::read_color_scheme();
    w.gui->set_system_dark(scheme ? dark_of(*scheme) : std::nullopt);
    w.watcher.emplace(
        [gui = w.gui, dark_of](platform::ColorScheme scheme) { gui->set_system_dark(dark_of(scheme)); });
  }
  if (options.visible) glfwShowWindow(w.window);
  CallbackTarget& known = w.target;
  glfwGetWindowPos(w.window, &known.rect.x, &known.rect.y);
  glfwGetWindowSize(w.window, &known.rect.width, &known.rect.height);
  glfwGetFramebufferSize(w.window, &known.frame_width, &known.frame_height);
  known.visible = glfwGetWindowAttrib(w.window, GLFW_VISIBLE) == GLFW_TRUE;
  known.focused = glfwGetWindowAttrib(w.window, GLFW_FOCUSED) == GLFW_TRUE;
  known.minimized = glfwGetWindowAttrib(w.window, GLFW_ICONIFIED) == GLFW_TRUE;
  known.maximized = glfwGetWindowAttrib(w.window, GLFW_MAXIMIZED) == GLFW_TRUE;
  return opened;
}

// The pointer in screen coordinates, asked of the server with the window's
// position, so a window that just moved under it is no step behind.
std::pair<double, double> screen_pointer(GLFWwindow* window) {
  int x = 0, y = 0;
  double px = 0, py = 0;
  glfwGetWindowPos(window, &x, &y);
  glfwGetCursorPos(window, &px, &py);
  return {x + px, y + py};
}

// GLFW 3.3 has no system move or resize loop: while the primary button
// stays down, the window follows the pointer from pass to pass.
void begin_drag(OpenWindow& w, std::optional<ResizeEdge> edge) {
  if (!w.gui->pointer().down[0]) return;
  const auto [x, y] = screen_pointer(w.window);
  w.drag = WindowDrag{edge, x, y, w.target.rect};
}

void follow_drag(OpenWindow& w) {
  if (!w.drag) return;
  if (!w.gui->pointer().down[0] || !w.target.visible || w.target.minimized) {
    w.drag.reset();
    return;
  }
  const auto [x, y] = screen_pointer(w.window);
  WindowRect& now = w.target.rect;
  const WindowRect next = follow_pointer(*w.drag, x, y, w.target.scale.to_units(w.min_inner_size.x),
                                         w.target.scale.to_units(w.min_inner_size.y));
  if (next.x != now.x || next.y != now.y) glfwSetWindowPos(w.window, next.x, next.y);
  if (next.width != now.width || next.height != now.height)
    glfwSetWindowSize(w.window, next.width, next.height);
  // The window's own notices confirm this later; until then the host knows best.
  now = next;
}

Screenshot read_pixels(int width, int height) {
  Screenshot shot{width, height, std::vector<std::uint8_t>(static_cast<std::size_t>(width) * height * 4)};
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadBuffer(GL_BACK);
  glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, shot.rgba.data());
  // OpenGL counts rows from the bottom.
  const std::size_t row = static_cast<std::size_t>(width) * 4;
  for (int y = 0; y < height / 2; ++y) {
    std::swap_ranges(shot.rgba.begin() + static_cast<std::ptrdiff_t>(y * row),
                     shot.rgba.begin() + static_cast<std::ptrdiff_t>((y + 1) * row),
                     shot.rgba.begin() + static_cast<std::ptrdiff_t>((height - 1 - y) * row));
  }
  return shot;
}

// Draws the pass where the picture is kept, all of it or the rectangle the
// pass redraws, then shows it. A rectangle with nothing of it on screen
// leaves the window as it is.
void present(OpenWindow& w, ImDrawData& data, int frame_width, int frame_height) {
  KeptPicture& picture = *w.picture;
  const bool kept = picture.begin(frame_width, frame_height);
  std::optional<PixelBox> box;
  if (const std::optional<Rect> damage = w.gui->pass_damage()) {
    box = pixel_box(damage->translate({-data.DisplayPos.x, -data.DisplayPos.y}), data.FramebufferScale.x,
                    frame_width, frame_height);
    if (box->empty()) {
      glBindFramebuffer(GL_FRAMEBUFFER, 0);
      return;
    }
  }
  glViewport(0, 0, frame_width, frame_height);
  const auto clear = w.app->background_colour(w.gui->style().visuals);
  glClearColor(clear[0], clear[1], clear[2], clear[3]);
  if (box && kept) {
    const ImFontAtlas& atlas = *ImGui::GetIO().Fonts;
    drop_hidden_in(data, *box, {atlas.TexID, atlas.TexUvWhitePixel});
    clip_draw_data(data, *box);
    glEnable(GL_SCISSOR_TEST);
    glScissor(box->x0, frame_height - box->y1, box->width(), box->height());
  }
  glClear(GL_COLOR_BUFFER_BIT);
  glDisable(GL_SCISSOR_TEST);
  ImGui_ImplOpenGL3_RenderDrawData(&data);
  picture.end(w.window, box, [&] {
    if (w.gui->requests().screenshot_requested())
      w.gui->requests().deliver_screenshot(read_pixels(frame_width, frame_height));
  });
  if (!w.swapped) {
    w.swapped = true;
    log::debug(kTarget, "first frame on screen");
  }
  if (!w.drew_content && data.TotalVtxCount > 0) {
    w.drew_content = true;
    log::debug(kTarget, "first frame with content on screen");
  }
}

// One pass: the window's size, scale and state, the app's logic, and its
// drawing, rendering and buffer swap only while the window shows. Hidden
// in the tray or minimised, nothing is drawn, so the GL driver's threads
// sleep too.
void run_pass(OpenWindow& w) {
  GuiContext& gui = *w.gui;
  follow_drag(w);
  const int window_width = w.target.rect.width, window_height = w.target.rect.height;
  const int frame_width = w.target.frame_width, frame_height = w.target.frame_height;
  float content_scale = 1.0f;
  glfwGetWindowContentScale(w.window, &content_scale, nullptr);  // kept by GLFW, no round trip
  w.target.scale = PointScale::of(window_width, window_height, frame_width, frame_height, content_scale);

  ViewportInfo viewport;
  viewport.inner_rect = w.target.scale.screen_rect(window_width, window_height);
  viewport.visible = w.target.visible;
  viewport.focused = w.target.focused;
  viewport.minimized = w.target.minimized;
  viewport.maximized = w.target.maximized;
  viewport.fullscreen = glfwGetWindowMonitor(w.window) != nullptr;
  const auto now = Clock::now();
  RawInput raw;
  raw.screen_rect = viewport.inner_rect;
  raw.time = std::chrono::duration<double>(now - w.started).count();
  raw.pixels_per_point = w.target.scale.pixels_per_point;
  gui.set_viewport(viewport);
  gui.begin_pass(raw, std::chrono::duration<double>(now - w.last_pass).count());
  w.last_pass = now;
  w.app->pass_logic(gui);
  const bool shows = viewport.visible && !viewport.minimized && frame_width > 0 && frame_height > 0;
  if (shows) {
    Ui root = root_ui(gui);
    w.app->draw_pass(root);
  }
  ImDrawData& data = gui.end_pass();
  if (shows) {
    present(w, data, frame_width, frame_height);
  } else {
    w.picture->forget();
  }
  if (w.after_pass) {
    w.after_pass(gui, {w.target.rect.x, w.target.rect.y, 1.0f / w.target.scale.points_per_unit});
  }
}

LinkFailure link_failure(platform::OpenFailure failure) {
  switch (failure) {
    case platform::OpenFailure::NotAnAddress:
      return LinkFailure::Refused;
    case platform::OpenFailure::NoOpener:
      return LinkFailure::NoOpener;
    case platform::OpenFailure::OpenerBroken:
      return LinkFailure::OpenerBroken;
    case platform::OpenFailure::NoBrowser:
      return LinkFailure::NoBrowser;
    case platform::OpenFailure::Failed:
      break;
  }
  return LinkFailure::Failed;
}

// The pass's cursor, links and window commands; true when the window closes.
bool apply_window_commands(OpenWindow& w) {
  GuiContext& gui = *w.gui;
  w.cursors->apply(w.window, shown_cursor(gui.cursor(), gui.pointer().position, gui.screen_rect().size()));
  for (const std::string& url : gui.take_opened_urls()) {
    // Told on the opener's own thread when it fails later: through the
    // reports, never the context itself, which may be gone by then.
    const platform::OpenerEnded report = [reports = gui.requests().link_reports(),
                                          url](platform::OpenFailed failed) {
      log::warn(kTarget, "couldn't open {}: {}", url, failed.detail);
      reports->report({url, link_failure(failed.failure)});
    };
    if (auto opened = platform::open_uri(url, report); !opened) report(std::move(opened.error()));
  }
  const WindowState state{w.target.minimized, w.target.maximized};
  const CommandPlan plan = plan_commands(gui.take_window_commands(), state, gui.close_requested());
  for (const WindowOp op : plan.ops) {
    switch (op) {
      case WindowOp::Show:
        glfwShowWindow(w.window);
        w.target.visible = true;
        gui.request_repaint();
        break;
      case WindowOp::Hide:
        glfwHideWindow(w.window);
        w.target.visible = false;
        break;
      case WindowOp::Iconify:
        glfwIconifyWindow(w.window);
        break;
      case WindowOp::Restore:
        glfwRestoreWindow(w.window);
        gui.request_repaint();
        break;
      case WindowOp::Maximize:
        if (!w.target.maximized) w.target.restored = w.target.rect;
        glfwMaximizeWindow(w.window);
        break;
      case WindowOp::Focus:
        glfwFocusWindow(w.window);
        break;
      case WindowOp::RequestAttention:
        glfwRequestWindowAttention(w.window);
        break;
    }
  }
  // A resize zone acts whatever lies under the pointer, a title bar's drag too.
  const std::vector<BeginResize> resizes = gui.requests().take_resizes();
  if (!resizes.empty()) {
    begin_drag(w, resizes.back().edge);
  } else if (plan.start_move) {
    begin_drag(w, std::nullopt);
  }
  return plan.close;
}

void shut_down(OpenWindow& w) {
  w.app->at_exit();
  release(w);
}

// Sleeps in GLFW's wait until input, a wake from any thread, the nearest
// repaint deadline or `until`; with none of these, until input or a wake.
void wait_for_events(const GuiContext& gui, std::optional<Clock::time_point> until) {
  std::optional<Clock::time_point> wake = gui.repaint_deadline();
  if (until && (!wake || *until < *wake)) wake = until;
  if (!wake) {
    glfwWaitEvents();
    return;
  }
  const double seconds = std::chrono::duration<double>(*wake - Clock::now()).count();
  if (seconds > 0) {
    glfwWaitEventsTimeout(seconds);
  } else {
    glfwPollEvents();
  }
}

}  // namespace

std::array<float, 4> WindowAppInterface::background_colour(const Visuals& visuals) const {
  const ImVec4 c = colour_to_imgui_vec4(visuals.window_fill);
  return {c.x, c.y, c.z, c.w};
}

std::expected<void, std::string> run_window(const WindowOptions& options, const HostOptions& host,
                                            const AppCreator& creator) {
  const GlfwLibrary glfw;
  if (!glfw.ok()) return std::unexpected(no_display_text(glfw.error()));
  // The file's entries, kept even when the app never stores.
  std::optional<PersistedStateFile> storage;
  if (host.storage_folder)
    storage.emplace(
        PersistedStateFile::open(*host.storage_folder / settings::kPersistedStateFileName, kTarget));
  auto opened = open_window(options, host, storage ? saved_placement(storage->state()) : std::nullopt);
  if (!opened) return std::unexpected(opened.error());
  OpenWindow& w = **opened;

  CreationContext creation{w.gui, storage ? &storage->state() : nullptr, HandleKind::Xlib};
  w.app = creator(creation);
  w.gui->set_raw_input_hook([&w](GuiContext& context, RawInput& raw) { w.app->rewrite_input(context, raw); });
  // What a save would write, put into the state.
  auto stage = [&] {
    w.app->store_settings(storage->state());
    store_placement(storage->state(), w.target);
  };
  auto save = [&] {
    if (!storage) return;
    stage();
    if (auto saved = storage->save(); !saved)
      log::warn(kTarget, "couldn't save the window state: {}", saved.error());
  };
  // Called inside whichever GLFW or GL call met the dead connection: the
  // save asks nothing of the display, only of what the callbacks last told.
  std::optional<DisplayLossWatch> display_watch;
  display_watch.emplace([&] {
    constexpr std::string_view kLost = "the display connection was lost";
    save();
    if (host.display_lost) {
      host.display_lost(kLost);
    } else {
      log::error(kTarget, "{}", kLost);
    }
  });

  // Only a pass changes what is saved, so the save's timer runs only after
  // one: idle, the window sleeps until input or a repaint asked for, and a
  // pass that finds the save due saves at once. Before the timer alone
  // would wake the window, the state is compared with the file's:
  // unchanged, there is nothing to wake for. Hidden, the save never wakes
  // the window: its passes are rare (the poll's minute, the backend's news)
  // and it is awake for them anyway, so each writes what it changed at
  // once, the pass that hides it first. A pass that changed the settings
  // writes them at once too: a kill or a crash later loses nothing of
  // them, only the window's last moves.
  const std::chrono::nanoseconds interval = w.app->save_interval();
  auto next_save = w.started + interval;
  bool passed_since_save = false;
  bool closing = false;
  const auto save_now = [&] {
    save();
    passed_since_save = false;
    next_save = Clock::now() + interval;
  };
  w.gui->request_repaint();
  while (!closing) {
    if (passed_since_save) {
      const auto repaint = w.gui->repaint_deadline();
      if (!storage) {
        passed_since_save = false;
      } else if (!repaint || *repaint >= next_save) {
        stage();
        passed_since_save = storage->unsaved();
      }
    }
    const bool timer = passed_since_save && w.target.visible;
    wait_for_events(*w.gui, timer ? std::optional(next_save) : std::nullopt);
    const auto due = w.gui->repaint_deadline();
    if (due && *due <= Clock::now()) {
      run_pass(w);
      closing = apply_window_commands(w);
      passed_since_save = true;
      const bool settings_changed = w.app->settings_changed() && !w.gui->pointer().down[0];
      if (!closing && (!w.target.visible || settings_changed)) save_now();
    }
    if (!closing && passed_since_save && Clock::now() >= next_save) save_now();
  }
  display_watch.reset();
  save();
  shut_down(w);
  return {};
}

CursorImage zoom_in_cursor_image() {
  constexpr int kSide = 24;
  constexpr float kCentre = 9.0f;  // the lens's centre, on a pixel corner so the plus is 2 px wide
  constexpr float kRadius = 6.5f;
  const auto ink = [&](int x, int y) {
    const float px = float(x) + 0.5f - kCentre;
    const float py = float(y) + 0.5f - kCentre;
    const float distance = std::hypot(px, py);
    if (std::abs(distance - kRadius) <= 1.0f) return true;  // the rim
    // The handle, down and right from the rim.
    const float along = (px + py) / std::sqrt(2.0f);
    const float across = std::abs(px - py) / std::sqrt(2.0f);
    if (along >= kRadius && along <= kRadius + 8.5f && across <= 1.5f) return true;
    // The plus, inside the lens.
    return (std::abs(px) <= 0.5f && std::abs(py) <= 3.5f) || (std::abs(py) <= 0.5f && std::abs(px) <= 3.5f);
  };
  const auto inside_lens = [&](int x, int y) {
    return std::hypot(float(x) + 0.5f - kCentre, float(y) + 0.5f - kCentre) < kRadius;
  };
  CursorImage cursor;
  cursor.image.width = cursor.image.height = kSide;
  cursor.image.rgba.assign(std::size_t(kSide) * kSide * 4, 0);
  cursor.hot_x = cursor.hot_y = static_cast<int>(kCentre);
  for (int y = 0; y < kSide; ++y) {
    for (int x = 0; x < kSide; ++x) {
      bool white = inside_lens(x, y);
      for (int dy = -1; dy <= 1 && !white; ++dy) {
        for (int dx = -1; dx <= 1 && !white; ++dx) {
          const int nx = x + dx, ny = y + dy;
          white = nx >= 0 && ny >= 0 && nx < kSide && ny < kSide && ink(nx, ny);
        }
      }
      std::uint8_t* p = &cursor.image.rgba[(std::size_t(y) * kSide + x) * 4];
      if (ink(x, y)) {
        p[0] = p[1] = p[2] = 0;
        p[3] = 255;
      } else if (white) {
        p[0] = p[1] = p[2] = p[3] = 255;
      }
    }
  }
  return cursor;
}

}  // namespace vakro::ui
