// vakro_msi_fixup PACKAGE SQL...: runs SQL statements on a Windows Installer
// package and saves it, for what wixl cannot write itself: the HKMU root
// (-1) of the Registry table, which wixl writes as 4, and a product code in
// lower case, which wixl upper-cases.
#include <libmsi.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
  if (argc < 2) return 64;
  GError* error = nullptr;
  LibmsiDatabase* database = libmsi_database_new(argv[1], LIBMSI_DB_FLAGS_TRANSACT, nullptr, &error);
  if (database == nullptr) {
    std::fprintf(stderr, "%s: %s\n", argv[1], error != nullptr ? error->message : "cannot open");
    return 1;
  }
  for (int index = 2; index < argc; ++index) {
    LibmsiQuery* query = libmsi_query_new(database, argv[index], &error);
    if (query == nullptr || !libmsi_query_execute(query, nullptr, &error)) {
      std::fprintf(stderr, "%s: %s\n", argv[index], error != nullptr ? error->message : "failed");
      return 1;
    }
    libmsi_query_close(query, nullptr);
    g_object_unref(query);
  }
  if (!libmsi_database_commit(database, &error)) {
    std::fprintf(stderr, "%s: %s\n", argv[1], error != nullptr ? error->message : "cannot save");
    return 1;
  }
  // libmsi and GLib keep their type data to the end; a sanitizer build's
  // leak check must not fail the package build on it.
  std::_Exit(0);
}
