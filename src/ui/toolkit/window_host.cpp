#include "ui/toolkit/window_host.h"

#define GLFW_INCLUDE_NONE
#include <GL/gl.h>
#include <GLFW/glfw3.h>
#include <backends/imgui_impl_glfw.h>
#include <backends/imgui_impl_opengl3.h>
#include <imgui_internal.h>

#include <charconv>
#include <cmath>

#include "base/log.h"
#include "platform/desktop_settings.h"
#include "platform/open_uri.h"
#include "platform/text_file.h"
#include "settings/settings.h"

namespace vakro::ui {
namespace {

constexpr std::string_view kTarget = "vakro::ui::window";

class GlfwLibrary {
 public:
  GlfwLibrary() {
    glfwSetErrorCallback(
        [](int code, const char* text) { log::debug(kTarget, "GLFW error {}: {}", code, text ? text : ""); });
    ok_ = glfwInit() == GLFW_TRUE;
  }
  ~GlfwLibrary() {
    if (ok_) glfwTerminate();
  }
  GlfwLibrary(const GlfwLibrary&) = delete;
  GlfwLibrary& operator=(const GlfwLibrary&) = delete;
  bool ok() const { return ok_; }

 private:
  bool ok_ = false;
};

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

GuiContext& gui_of(GLFWwindow* window) {
  return *static_cast<GuiContext*>(glfwGetWindowUserPointer(window));
}

void install_callbacks(GLFWwindow* window) {
  glfwSetCursorPosCallback(window, [](GLFWwindow* w, double x, double y) {
    gui_of(w).push_input(PointerMoved{{static_cast<float>(x), static_cast<float>(y)}});
  });
  glfwSetCursorEnterCallback(window, [](GLFWwindow* w, int entered) {
    if (!entered) gui_of(w).push_input(PointerGone{});
  });
  glfwSetMouseButtonCallback(window, [](GLFWwindow* w, int button, int action, int mods) {
    if (button > GLFW_MOUSE_BUTTON_MIDDLE) return;
    double x = 0, y = 0;
    glfwGetCursorPos(w, &x, &y);
    // GLFW numbers the middle button 2 and the secondary 1, as we do.
    PointerButtonEvent event;
    event.position = {static_cast<float>(x), static_cast<float>(y)};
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
  glfwSetWindowFocusCallback(
      window, [](GLFWwindow* w, int focused) { gui_of(w).push_input(FocusEvent{focused != 0}); });
  glfwSetWindowCloseCallback(window, [](GLFWwindow* w) {
    // The app decides in its next pass; until then the window stays.
    glfwSetWindowShouldClose(w, GLFW_FALSE);
    gui_of(w).push_input(CloseRequested{});
  });
  glfwSetWindowRefreshCallback(window, [](GLFWwindow* w) { gui_of(w).request_repaint(); });
  glfwSetWindowSizeCallback(window, [](GLFWwindow* w, int, int) { gui_of(w).request_repaint(); });
  glfwSetWindowIconifyCallback(window, [](GLFWwindow* w, int) { gui_of(w).request_repaint(); });
}

// Persisted state: the file's entries, kept even when the app never stores.
struct Storage {
  std::optional<std::filesystem::path> file;
  settings::PersistedState state;

  static Storage open(const std::optional<std::filesystem::path>& folder) {
    Storage storage;
    if (!folder) return storage;
    storage.file = *folder / settings::kPersistedStateFileName;
    auto text = platform::read_text_file(*storage.file);
    if (!text) return storage;  // none yet, or unreadable: start empty
    auto parsed = settings::PersistedState::parse(*text);
    if (parsed) {
      storage.state = std::move(*parsed);
    } else {
      // Keep what could not be read before the first save replaces it.
      const auto copy = settings::rejected_settings_path(*storage.file);
      if (platform::write_file_atomically(copy, *text)) {
        log::warn(kTarget, "{} could not be read; kept as {}", storage.file->string(), copy.string());
      }
    }
    return storage;
  }

  void save() {
    if (!file) return;
    if (auto written = platform::write_file_atomically(*file, state.format()); !written) {
      log::warn(kTarget, "couldn't save the window state: {}", written.error());
    }
  }
};

std::optional<std::array<int, 4>> parse_geometry(std::string_view text) {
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
  if (values[2] <= 0 || values[3] <= 0 || values[2] > 16384 || values[3] > 16384) return std::nullopt;
  return values;
}

std::string geometry_text(GLFWwindow* window) {
  int x = 0, y = 0, w = 0, h = 0;
  glfwGetWindowPos(window, &x, &y);
  glfwGetWindowSize(window, &w, &h);
  return fmt::format("{},{},{},{}", x, y, w, h);
}

class Cursors {
 public:
  Cursors() {
    cursors_[0] = nullptr;
    cursors_[1] = glfwCreateStandardCursor(GLFW_HAND_CURSOR);
    cursors_[2] = glfwCreateStandardCursor(GLFW_IBEAM_CURSOR);
    cursors_[3] = glfwCreateStandardCursor(GLFW_HRESIZE_CURSOR);
    cursors_[4] = glfwCreateStandardCursor(GLFW_VRESIZE_CURSOR);
    cursors_[5] = nullptr;
  }
  ~Cursors() {
    for (GLFWcursor* cursor : cursors_) {
      if (cursor != nullptr) glfwDestroyCursor(cursor);
    }
  }
  Cursors(const Cursors&) = delete;
  Cursors& operator=(const Cursors&) = delete;
  void apply(GLFWwindow* window, CursorIcon icon) {
    if (icon == current_) return;
    current_ = icon;
    glfwSetCursor(window, cursors_[static_cast<std::size_t>(icon)]);
  }

 private:
  std::array<GLFWcursor*, 6> cursors_{};
  CursorIcon current_ = CursorIcon::Default;
};

}  // namespace

std::array<float, 4> WindowAppInterface::background_colour(const Visuals& visuals) const {
  const ImVec4 c = colour_to_imgui_vec4(visuals.window_fill);
  return {c.x, c.y, c.z, c.w};
}

std::expected<void, std::string> run_window(const WindowOptions& options, const HostOptions& host,
                                            const AppCreator& creator) {
  const GlfwLibrary glfw;
  if (!glfw.ok()) return std::unexpected(std::string(kNoAdapter));
  glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
  glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 2);
  glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);
  glfwWindowHint(GLFW_OPENGL_FORWARD_COMPAT, GLFW_TRUE);
  glfwWindowHint(GLFW_DECORATED, options.decorations ? GLFW_TRUE : GLFW_FALSE);
  glfwWindowHint(GLFW_VISIBLE, options.visible ? GLFW_TRUE : GLFW_FALSE);
  glfwWindowHintString(GLFW_X11_CLASS_NAME, options.app_id.c_str());
  glfwWindowHintString(GLFW_X11_INSTANCE_NAME, options.app_id.c_str());

  Storage storage = Storage::open(host.storage_folder);
  int width = static_cast<int>(options.inner_size.x);
  int height = static_cast<int>(options.inner_size.y);
  std::optional<std::array<int, 4>> geometry;
  if (const auto text = storage.state.text(kGeometryKey)) geometry = parse_geometry(*text);
  if (geometry) {
    width = std::max((*geometry)[2], static_cast<int>(options.min_inner_size.x));
    height = std::max((*geometry)[3], static_cast<int>(options.min_inner_size.y));
  }
  GLFWwindow* window = glfwCreateWindow(width, height, options.title.c_str(), nullptr, nullptr);
  if (window == nullptr) return std::unexpected(std::string(kNoAdapter));
  std::unique_ptr<GLFWwindow, decltype(&glfwDestroyWindow)> window_owner(window, glfwDestroyWindow);
  glfwMakeContextCurrent(window);
  glfwSwapInterval(1);
  glfwSetWindowSizeLimits(window, static_cast<int>(options.min_inner_size.x),
                          static_cast<int>(options.min_inner_size.y), GLFW_DONT_CARE, GLFW_DONT_CARE);
  if (geometry) glfwSetWindowPos(window, (*geometry)[0], (*geometry)[1]);
  if (options.icon && options.icon->width > 0 &&
      options.icon->rgba.size() == static_cast<std::size_t>(options.icon->width * options.icon->height * 4)) {
    GLFWimage image{options.icon->width, options.icon->height,
                    const_cast<unsigned char*>(options.icon->rgba.data())};
    glfwSetWindowIcon(window, 1, &image);
  }

  std::shared_ptr<GuiContext> gui = host.gui ? host.gui : GuiContext::create();
  ImGui::SetCurrentContext(gui->imgui());
  glfwSetWindowUserPointer(window, gui.get());
  ImGui_ImplGlfw_InitForOpenGL(window, false);  // key map and clipboard; input comes through our queue
  if (!ImGui_ImplOpenGL3_Init("#version 150")) {
    ImGui_ImplGlfw_Shutdown();
    return std::unexpected(std::string(kNoAdapter));
  }
  bool device_objects = false;
  gui->set_atlas_uploader([&device_objects](ImFontAtlas&) {
    if (device_objects) {
      ImGui_ImplOpenGL3_DestroyFontsTexture();
      ImGui_ImplOpenGL3_CreateFontsTexture();
    } else {
      device_objects = ImGui_ImplOpenGL3_CreateDeviceObjects();
    }
  });
  gui->set_waker([] { glfwPostEmptyEvent(); });
  gui->images().set_texture_functions(
      {[](const DecodedImage& image) {
         GLuint texture = 0;
         glGenTextures(1, &texture);
         glBindTexture(GL_TEXTURE_2D, texture);
         glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
         glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
         glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
         glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
         glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
         glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, image.width, image.height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                      image.rgba.data());
         return reinterpret_cast<ImTextureID>(static_cast<std::intptr_t>(texture));
       },
       [](ImTextureID id) {
         const auto texture = static_cast<GLuint>(reinterpret_cast<std::intptr_t>(id));
         glDeleteTextures(1, &texture);
       }});
  install_callbacks(window);

  std::optional<platform::ColorSchemeWatcher> watcher;
  if (host.follow_desktop_theme) {
    auto dark_of = [](platform::ColorScheme scheme) -> std::optional<bool> {
      if (scheme == platform::ColorScheme::Dark) return true;
      if (scheme == platform::ColorScheme::Light) return false;
      return std::nullopt;
    };
    const auto scheme = platform::read_color_scheme();
    gui->set_system_dark(scheme ? dark_of(*scheme) : std::nullopt);
    watcher.emplace([gui, dark_of](platform::ColorScheme scheme) { gui->set_system_dark(dark_of(scheme)); });
  }

  CreationContext creation{gui, storage.file ? &storage.state : nullptr, HandleKind::Xlib};
  std::unique_ptr<WindowAppInterface> app = creator(creation);
  gui->set_raw_input_hook([&app](GuiContext& context, RawInput& raw) { app->rewrite_input(context, raw); });

  Cursors cursors;
  const auto started = Clock::now();
  auto last_pass = started;
  auto next_save = started + app->save_interval();
  auto save = [&] {
    if (!storage.file) return;
    app->store_settings(storage.state);
    storage.state.set_text(kGeometryKey, geometry_text(window));
    storage.save();
  };

  bool closing = false;
  bool swapped = false;
  gui->request_repaint();
  while (!closing) {
    const auto now = Clock::now();
    const auto deadline = gui->repaint_deadline();
    auto wake = next_save;
    if (deadline && *deadline < wake) wake = *deadline;
    const double wait = std::chrono::duration<double>(wake - now).count();
    if (wait > 0) {
      glfwWaitEventsTimeout(wait);
    } else {
      glfwPollEvents();
    }
    const auto after = Clock::now();
    if (after >= next_save) {
      save();
      next_save = after + app->save_interval();
    }
    const auto due = gui->repaint_deadline();
    if (!due || *due > after) continue;

    int window_w = 0, window_h = 0, frame_w = 0, frame_h = 0;
    glfwGetWindowSize(window, &window_w, &window_h);
    glfwGetFramebufferSize(window, &frame_w, &frame_h);
    const float ppp = window_w > 0 ? static_cast<float>(frame_w) / static_cast<float>(window_w) : 1.0f;
    RawInput raw;
    raw.screen_rect = Rect{{0, 0}, {static_cast<float>(window_w), static_cast<float>(window_h)}};
    raw.time = std::chrono::duration<double>(after - started).count();
    raw.pixels_per_point = ppp;
    gui->set_viewport({*raw.screen_rect, glfwGetWindowAttrib(window, GLFW_VISIBLE) == GLFW_TRUE,
                       glfwGetWindowAttrib(window, GLFW_FOCUSED) == GLFW_TRUE,
                       glfwGetWindowAttrib(window, GLFW_ICONIFIED) == GLFW_TRUE});
    gui->begin_pass(raw, std::chrono::duration<double>(after - last_pass).count());
    last_pass = after;
    app->pass_logic(*gui);
    Ui root = root_ui(*gui);
    app->draw_pass(root);
    ImDrawData& data = gui->end_pass();

    glViewport(0, 0, frame_w, frame_h);
    const auto clear = app->background_colour(gui->style().visuals);
    glClearColor(clear[0], clear[1], clear[2], clear[3]);
    glClear(GL_COLOR_BUFFER_BIT);
    ImGui_ImplOpenGL3_RenderDrawData(&data);
    if (gui->screenshot_requested()) {
      Screenshot shot{frame_w, frame_h,
                      std::vector<std::uint8_t>(static_cast<std::size_t>(frame_w * frame_h * 4))};
      glPixelStorei(GL_PACK_ALIGNMENT, 1);
      glReadBuffer(GL_BACK);
      glReadPixels(0, 0, frame_w, frame_h, GL_RGBA, GL_UNSIGNED_BYTE, shot.rgba.data());
      // OpenGL counts rows from the bottom.
      const std::size_t row = static_cast<std::size_t>(frame_w) * 4;
      for (int y = 0; y < frame_h / 2; ++y) {
        std::swap_ranges(shot.rgba.begin() + static_cast<std::ptrdiff_t>(y * row),
                         shot.rgba.begin() + static_cast<std::ptrdiff_t>((y + 1) * row),
                         shot.rgba.begin() + static_cast<std::ptrdiff_t>((frame_h - 1 - y) * row));
      }
      gui->deliver_screenshot(std::move(shot));
    }
    glfwSwapBuffers(window);
    if (!swapped) {
      swapped = true;
      log::debug(kTarget, "first frame on screen");
    }

    cursors.apply(window, gui->cursor());
    for (const std::string& url : gui->take_opened_urls()) {
      if (auto opened = platform::open_uri(url); !opened) {
        log::warn(kTarget, "couldn't open {}: {}", url, opened.error());
      }
    }
    bool close = gui->close_requested();
    for (const WindowCommand command : gui->take_window_commands()) {
      switch (command) {
        case WindowCommand::Close:
          close = true;
          break;
        case WindowCommand::CancelClose:
          close = false;
          break;
        case WindowCommand::VisibleOn:
          glfwShowWindow(window);
          break;
        case WindowCommand::VisibleOff:
          glfwHideWindow(window);
          break;
        case WindowCommand::MinimizedOn:
          glfwIconifyWindow(window);
          break;
        case WindowCommand::MinimizedOff:
          glfwRestoreWindow(window);
          break;
        case WindowCommand::Focus:
          glfwFocusWindow(window);
          break;
        case WindowCommand::RequestAttention:
          glfwRequestWindowAttention(window);
          break;
        case WindowCommand::MaximizedOn:
          glfwMaximizeWindow(window);
          break;
        case WindowCommand::MaximizedOff:
          glfwRestoreWindow(window);
          break;
        case WindowCommand::StartMove:
          break;
      }
    }
    closing = close;
  }

  save();
  app->at_exit();
  watcher.reset();
  gui->set_waker({});
  gui->images().set_texture_functions({});  // frees the textures while the GL context lives
  gui->set_atlas_uploader({});
  gui->set_raw_input_hook({});
  app.reset();
  ImGui::SetCurrentContext(gui->imgui());
  ImGui_ImplOpenGL3_Shutdown();
  ImGui_ImplGlfw_Shutdown();
  // The atlas texture died with the GL context; the next host uploads anew.
  gui->invalidate_atlas_texture();
  return {};
}

}  // namespace vakro::ui
