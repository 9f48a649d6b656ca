# Keys, salts and endpoint hosts are settings: cache variables compiled into one generated header.
set(VELDRIN_SCRIPT_SALT "Uv3xKm9sQe7gRa2w" CACHE STRING "Salt appended to script paths before hashing")
set(VELDRIN_SCRIPT_KEY "Hr8bTq2nWz6cPd1k" CACHE STRING "XXTEA key of the script bundle")
set(VELDRIN_AES_IV "mQzTpLwYrNkHsVfD" CACHE STRING "AES-CBC initialisation vector of Crypto")
set(VELDRIN_STORE_CLIENT_ID "k3vtrq8wpy5ndhc2zf" CACHE STRING "Store login client identifier")
set(VELDRIN_STARTUP_HOST "127.0.0.1" CACHE STRING "Host of the default start-up address")
set(VELDRIN_LOCAL_CHANNEL_HOST "127.0.0.1" CACHE STRING "Host of the local channel's endpoint (port 8020)")
set(VELDRIN_STORE_CHANNEL_HOST "127.0.0.2" CACHE STRING "Host of the store channel's endpoint (port 8020)")
set(VELDRIN_PLATFORM_SERVICE_URL "http://127.0.0.1:8030/" CACHE STRING "Base address of the local platform services (login, play-time limits, review page, ads)")
set(VELDRIN_PLATFORM_SDK "desktop" CACHE STRING "Platform SDK implementation: desktop (local services) or fake (scripted)")

set(VELDRIN_GENERATED_DIR "${CMAKE_BINARY_DIR}/generated")
configure_file(${CMAKE_CURRENT_LIST_DIR}/VeldrinSettings.h.in ${VELDRIN_GENERATED_DIR}/VeldrinSettings.h @ONLY)
