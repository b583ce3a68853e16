// The bare reference for the shell benchmark: one undecorated GLFW window
// with Dear ImGui on OpenGL 3 drawing an empty frame; it writes "frame" to
// standard output after its first frame is on screen, then waits until killed.
// With "--text" every frame draws one line in ImGui's own font: the first
// textured draw, which a software renderer compiles its shaders for.
#include <GLFW/glfw3.h>
#include <backends/imgui_impl_glfw.h>
#include <backends/imgui_impl_opengl3.h>
#include <imgui.h>

#include <cstdio>
#include <string_view>

int main(int argc, char** argv) {
  const bool text = argc > 1 && std::string_view(argv[1]) == "--text";
  if (glfwInit() != GLFW_TRUE) return 1;
  glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
  glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 2);
  glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);
  glfwWindowHint(GLFW_DECORATED, GLFW_FALSE);
  GLFWwindow* window = glfwCreateWindow(1120, 760, "bare", nullptr, nullptr);
  if (window == nullptr) return 1;
  glfwMakeContextCurrent(window);
  ImGui::CreateContext();
  ImGui_ImplGlfw_InitForOpenGL(window, true);
  ImGui_ImplOpenGL3_Init("#version 150");
  bool first = true;
  while (!glfwWindowShouldClose(window)) {
    ImGui_ImplOpenGL3_NewFrame();
    ImGui_ImplGlfw_NewFrame();
    ImGui::NewFrame();
    // Straight into a draw list: a new window would show from its second frame.
    if (text) ImGui::GetForegroundDrawList()->AddText({20, 20}, IM_COL32_WHITE, "Vakro Launcher");
    ImGui::Render();
    glClearColor(0.07f, 0.07f, 0.09f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
    glfwSwapBuffers(window);
    if (first) {
      std::puts("frame");
      std::fflush(stdout);
      first = false;
    }
    glfwWaitEventsTimeout(60.0);
  }
  return 0;
}
