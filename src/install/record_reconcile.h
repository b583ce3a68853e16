#pragma once
// A launcher stopped while an installer ran (killed, or the machine lost
// power) may leave the installer to finish what it never recorded: Windows
// Installer's Uninstall entry and the program then name one build, or none
// after a removal, while installed.json and the rollback history name
// another, or none.
// Reconciling brings the launcher's own word into line with the system's,
// read as discovery reads it (find_system_copy), so the record, the history
// and the card agree and a check offers nothing the app already has.
//
// On the signed road only, and never for the vault app, which keeps its own
// road. On the calling thread (a job's, or the check's); the caller holds
// the operation lock "lifecycle.lock".
#include "backend/backend_shared.h"
#include "catalog/brand.h"
#include "install/install_entry.h"
#include "install/rollback_history.h"
#include "store/user_dirs.h"

namespace vakro::install {

struct Reconciled {
  bool record = false;   // the install record changed
  bool history = false;  // history.json changed

  [[nodiscard]] bool any() const { return record || history; }
};

// One app, in shared.install_records (saved to installed.json when it
// changes) and in its rollback history:
// - nothing when the app has neither a record nor a history (installed
//   outside the launcher: discovery alone speaks for it), when its record is
//   of another kind than a Windows Installer package, or when the system's
//   copy has no version;
// - when the system has no copy and the program the record names (without
//   a record, the history's current build's) is not on the disk: the record
//   goes, the history keeps its previous build but names no current one,
//   and the managed-update registration goes; the kept installers stay.
//   One line is logged, and a second reconcile finds nothing to do;
// - a record that does not name the system's copy is replaced: by the
//   record of the history's current or previous build that names it, else
//   by a record of the system's version and executable, made now;
// - a history whose current build does not name the copy takes the previous
//   build when that does (the two swapped, as a rollback leaves them), else
//   the build on offer in shared.offers when it is the record's version and
//   its installer can be kept from the download the killed job left (as an
//   install records it: the old current becomes the previous). Otherwise it
//   stays until a check knows the build.
[[nodiscard]] Reconciled reconcile_installed_app(backend::BackendShared& shared,
                                                 const catalog::KnownProduct& product,
                                                 const store::UserDirs& dirs, const InstallerSetup& setup);
// The same in a pass over many apps, their rollback folders listed once
// for the pass.
[[nodiscard]] Reconciled reconcile_installed_app(backend::BackendShared& shared,
                                                 const catalog::KnownProduct& product,
                                                 const store::UserDirs& dirs, const InstallerSetup& setup,
                                                 const RollbackFolders& folders);

}  // namespace vakro::install
