/*
 * Forwards service calls along two paths. Job starts go to the free functions of the backend
 * namespace, given the workers where those run the job; adopting, opening and revealing go
 * straight to the workers. Since workers_ is used without a test there, it must not be null.
 */
#include "backend/launcher_services.h"

#include "backend/backend.h"

namespace vakro::backend {

void LauncherServices::start_product_job(Backend& backend, std::string_view product_id, JobKind kind) {
  // The namespace is needed: the bare name would find this method, which would then call itself
  // without end.
  backend::start_product_job(backend, product_id, kind);
}

// The text returned is an error to show; none means the app was adopted.
std::optional<std::string> LauncherServices::adopt_installed_app(Backend& backend,
                                                                 std::string_view product_id) {
  return workers_->adopt_installed_app(*backend.shared(), backend.dirs(), backend.brand()(), product_id);
}

void LauncherServices::spawn_install_job(Backend& backend, std::string_view product_id, bool uninstall) {
  backend::spawn_install_job(backend, workers_, product_id, uninstall);
}

void LauncherServices::spawn_rollback_job(Backend& backend, std::string_view product_id) {
  backend::spawn_rollback_job(backend, workers_, product_id);
}

void LauncherServices::spawn_self_update_job(Backend& backend) {
  backend::spawn_self_update_job(backend, workers_);
}

std::optional<std::string> LauncherServices::open_installed_app(const catalog::KnownProduct& product,
                                                                const DetectedInstall& installed,
                                                                Backend& backend) {
  return workers_->open_installed_app(product, installed, backend.dirs());
}

std::optional<std::string> LauncherServices::reveal_in_explorer(const std::filesystem::path& path) {
  return workers_->reveal_in_explorer(path);
}

}  // namespace vakro::backend
