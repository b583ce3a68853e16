#pragma once
// The backend's services as this build fills them. Product jobs and adoption
// are routed here and run by the installer's JobWorkers, which the program
// (or a test) hands in; what is not filled here is UnavailableServices'.
// Window's thread, as BackendServices says.
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "backend/product_jobs.h"
#include "backend/services.h"

namespace vakro::backend {

class LauncherServices : public UnavailableServices {
 public:
  explicit LauncherServices(std::shared_ptr<JobWorkers> workers) : workers_(std::move(workers)) {}

  void start_product_job(Backend& backend, std::string_view product_id, JobKind kind) override;
  std::optional<std::string> adopt_installed_app(Backend& backend, std::string_view product_id) override;
  void spawn_install_job(Backend& backend, std::string_view product_id, bool uninstall) override;
  void spawn_rollback_job(Backend& backend, std::string_view product_id) override;
  void spawn_self_update_job(Backend& backend) override;
  std::optional<std::string> open_installed_app(const catalog::KnownProduct& product,
                                                const DetectedInstall& installed, Backend& backend) override;
  std::optional<std::string> reveal_in_explorer(const std::filesystem::path& path) override;

 private:
  std::shared_ptr<JobWorkers> workers_;
};

}  // namespace vakro::backend
