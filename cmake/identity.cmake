# Build settings: the launcher's version identity, the maker's addresses and
# the trust anchors. The defaults are the product's own; the domains use the
# reserved .example names.
set(VAKRO_PACKAGE_VERSION "0.4.1" CACHE STRING "The launcher's plain three-number version")
set(VAKRO_BUILD_VERSION "0.4.110" CACHE STRING "The launcher's build version (patch * 100 + revision)")
set(VAKRO_RELEASE_DATE "2026-10-17" CACHE STRING "The launcher's release date, shown in the version banner")

set(VAKRO_WEBSITE "https://vakro.example" CACHE STRING "The maker's product web site: scheme and host, no trailing slash")
set(VAKRO_DOMAIN "vakro.example" CACHE STRING "The maker's domain; application ids are its reverse form and a product id")
set(VAKRO_DOWNLOAD_HOST "downloads.vakro.example" CACHE STRING "The maker's download host")
set(VAKRO_SIBLING_WEBSITE "https://korvessa.example" CACHE STRING "The sibling brand's web site (the vault app's pages)")
set(VAKRO_SIBLING_DOWNLOAD_HOST "downloads.korvessa.example" CACHE STRING "The sibling brand's download host")
# The vault app's reverse-domain application id (its Uninstall subkey and the
# identity of its found installation) and the root of the sibling's download
# server, which the vault app's release entry links to without a catalogue page.
set(VAKRO_VAULT_APP_ID "example.korvessa.vuzidoz" CACHE STRING "The vault app's reverse-domain application id")
set(VAKRO_SIBLING_DOWNLOAD_ROOT "https://downloads.korvessa.example/" CACHE STRING "The sibling's download server root: HTTPS, ending in /")
if(NOT VAKRO_SIBLING_DOWNLOAD_ROOT MATCHES "^https://.+/$")
  message(FATAL_ERROR "VAKRO_SIBLING_DOWNLOAD_ROOT must be an HTTPS address ending in /")
endif()
set(VAKRO_RELEASE_INFO_DOMAIN "brusvorn.example" CACHE STRING "The release-information service's domain; its reverse form prefixes fallback application ids")
set(VAKRO_RELEASE_INFO_HOST "api.brusvorn.example" CACHE STRING "The release-information service's host")
set(VAKRO_CODE_HOST_WEBSITE "https://code.example" CACHE STRING "The code-hosting service's web address")
# Installed apps name their maker as the brand word or as this, exactly.
set(VAKRO_COMPANY_NAME "Vakro Software Solutions Ltd" CACHE STRING "The maker's full registered company name (28 characters)")

# The built-in key signs the maker's channel, the built-in repository and the
# vault app's catalogue: base64 of an uncompressed P-256 point (65 bytes).
set(VAKRO_BUILTIN_KEY "BAOsIL3WfDNjrXuruLYi/Cwk8p/sqjzP/bCtaTuG+Qj1swxDH8qFMcA8F/Ur5nm13jpLE4J5eZnXtoC2R4wsic0="
    CACHE STRING "The built-in P-256 public key (base64, 88 characters)")
# Four printable ASCII characters; a line feed follows them in every signed message.
set(VAKRO_SIGNATURE_PREFIX "VKS1" CACHE STRING "The signed-message prefix shared with the signing side")

string(LENGTH "${VAKRO_BUILTIN_KEY}" _key_length)
if(NOT _key_length EQUAL 88)
  message(FATAL_ERROR "VAKRO_BUILTIN_KEY must be 88 base64 characters")
endif()
if(NOT VAKRO_SIGNATURE_PREFIX MATCHES "^[!-~][!-~][!-~][!-~]$")
  message(FATAL_ERROR "VAKRO_SIGNATURE_PREFIX must be four printable ASCII characters")
endif()
# The key id is the first 16 hexadecimal digits of the SHA-256 of the key text.
string(SHA256 _key_digest "${VAKRO_BUILTIN_KEY}")
string(SUBSTRING "${_key_digest}" 0 16 VAKRO_BUILTIN_KEY_ID)

# reverse the domains for application ids: vakro.example -> example.vakro
function(vakro_reverse_domain out domain)
  string(REPLACE "." ";" labels "${domain}")
  list(REVERSE labels)
  list(JOIN labels "." reversed)
  set(${out} "${reversed}" PARENT_SCOPE)
endfunction()
vakro_reverse_domain(VAKRO_APP_ID_PREFIX "${VAKRO_DOMAIN}")
vakro_reverse_domain(VAKRO_FALLBACK_APP_ID_PREFIX "${VAKRO_RELEASE_INFO_DOMAIN}")

configure_file(${CMAKE_CURRENT_LIST_DIR}/maker_identity.h.in
               ${PROJECT_BINARY_DIR}/generated/identity/maker.h @ONLY)

# vakro_identity_variant(<target> <key> <key id> <website> <host> <root>):
# the values of one identity; the hosts not given stay the product's.
function(vakro_identity_variant target key key_id website host sibling_root)
  set(ID_BUILTIN_KEY "${key}")
  set(ID_BUILTIN_KEY_ID "${key_id}")
  set(ID_WEBSITE "${website}")
  set(ID_DOWNLOAD_HOST "${host}")
  set(ID_SIBLING_DOWNLOAD_HOST "${host}")
  set(ID_RELEASE_INFO_HOST "${host}")
  set(ID_SIBLING_DOWNLOAD_ROOT "${sibling_root}")
  if(target STREQUAL "vakro_identity_product")
    set(ID_SIBLING_WEBSITE "${VAKRO_SIBLING_WEBSITE}")
    set(ID_SIBLING_DOWNLOAD_HOST "${VAKRO_SIBLING_DOWNLOAD_HOST}")
    set(ID_RELEASE_INFO_HOST "${VAKRO_RELEASE_INFO_HOST}")
    set(ID_CODE_HOST_WEBSITE "${VAKRO_CODE_HOST_WEBSITE}")
  else()
    set(ID_SIBLING_WEBSITE "${website}")
    set(ID_CODE_HOST_WEBSITE "${website}")
  endif()
  set(source ${PROJECT_BINARY_DIR}/generated/identity/${target}.cpp)
  configure_file(${CMAKE_CURRENT_FUNCTION_LIST_DIR}/maker_identity.cpp.in ${source} @ONLY)
  add_library(${target} STATIC ${source})
  target_include_directories(${target} PUBLIC ${PROJECT_BINARY_DIR}/generated)
  vakro_warnings(${target})
endfunction()

vakro_identity_variant(vakro_identity_product "${VAKRO_BUILTIN_KEY}" "${VAKRO_BUILTIN_KEY_ID}" "${VAKRO_WEBSITE}"
                       "${VAKRO_DOWNLOAD_HOST}" "${VAKRO_SIBLING_DOWNLOAD_ROOT}")

# The demo copy that make run starts: its own maker key, made once here in
# the build folder (owner-only, never overwritten, never in the tree), and
# every maker host on this machine, where the demo server answers.
set(VAKRO_DEMO_PORT "47480" CACHE STRING "The port of the demo server on 127.0.0.1")
set(VAKRO_DEMO_DIR ${PROJECT_BINARY_DIR}/demo)
set(VAKRO_DEMO_KEY_FILE ${VAKRO_DEMO_DIR}/keys/demo-key.pem)
set(VAKRO_DEMO_HOST "127.0.0.1:${VAKRO_DEMO_PORT}")
if(NOT EXISTS ${VAKRO_DEMO_KEY_FILE})
  find_program(VAKRO_OPENSSL openssl REQUIRED)
  file(MAKE_DIRECTORY ${VAKRO_DEMO_DIR}/keys)
  file(CHMOD ${VAKRO_DEMO_DIR}/keys DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
  execute_process(
    COMMAND ${VAKRO_OPENSSL} genpkey -algorithm EC -pkeyopt ec_paramgen_curve:P-256 -out ${VAKRO_DEMO_KEY_FILE}.new
    RESULT_VARIABLE _demo_key_result ERROR_VARIABLE _demo_key_error)
  if(NOT _demo_key_result EQUAL 0)
    message(FATAL_ERROR "could not make the demo key: ${_demo_key_error}")
  endif()
  file(CHMOD ${VAKRO_DEMO_KEY_FILE}.new PERMISSIONS OWNER_READ OWNER_WRITE)
  file(RENAME ${VAKRO_DEMO_KEY_FILE}.new ${VAKRO_DEMO_KEY_FILE})
endif()
# The public key text: the last 65 bytes of the key's DER form are its
# uncompressed point.
find_program(VAKRO_OPENSSL openssl REQUIRED)
execute_process(
  COMMAND sh -c "'${VAKRO_OPENSSL}' pkey -in '${VAKRO_DEMO_KEY_FILE}' -pubout -outform DER | tail -c 65 | base64 -w 0"
  OUTPUT_VARIABLE VAKRO_DEMO_KEY RESULT_VARIABLE _demo_key_result OUTPUT_STRIP_TRAILING_WHITESPACE)
string(LENGTH "${VAKRO_DEMO_KEY}" _key_length)
if(NOT _demo_key_result EQUAL 0 OR NOT _key_length EQUAL 88)
  message(FATAL_ERROR "could not read the demo key ${VAKRO_DEMO_KEY_FILE}")
endif()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${VAKRO_DEMO_KEY_FILE})
string(SHA256 _key_digest "${VAKRO_DEMO_KEY}")
string(SUBSTRING "${_key_digest}" 0 16 VAKRO_DEMO_KEY_ID)
vakro_identity_variant(vakro_identity_demo "${VAKRO_DEMO_KEY}" "${VAKRO_DEMO_KEY_ID}" "https://${VAKRO_DEMO_HOST}"
                       "${VAKRO_DEMO_HOST}" "https://${VAKRO_DEMO_HOST}/")

# Libraries use the header; the executable's VAKRO_DEMO property picks the
# values it links.
add_library(vakro_identity INTERFACE)
target_include_directories(vakro_identity INTERFACE ${PROJECT_BINARY_DIR}/generated)
target_link_libraries(vakro_identity
                      INTERFACE $<IF:$<BOOL:$<TARGET_PROPERTY:VAKRO_DEMO>>,vakro_identity_demo,vakro_identity_product>)
vakro_record_layer(vakro_identity identity)
