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

# Limits on what a peer controls: sizes in bytes, waits in milliseconds.
set(VELDRIN_WEB_BODY_LIMIT "67108864" CACHE STRING "Largest response body a web request accepts when no size is expected (bytes)")
set(VELDRIN_WEB_BODY_CAP "536870912" CACHE STRING "Largest response body a web request accepts whatever size is expected, e.g. one bundle (bytes)")
set(VELDRIN_WEB_CONNECT_TIMEOUT_MS "15000" CACHE STRING "Time a web request may take to connect (milliseconds)")
set(VELDRIN_WEB_STALL_BYTES "1024" CACHE STRING "A web request fails when fewer bytes than this moved in the stall window")
set(VELDRIN_WEB_STALL_MS "30000" CACHE STRING "Stall window of a web request (milliseconds)")
set(VELDRIN_SOCKET_CONNECT_TIMEOUT_MS "2000" CACHE STRING "Time the socket client waits for a connection before it reports ConnectTimeout (milliseconds)")
set(VELDRIN_SOCKET_SEND_QUEUE_BYTES "67108864" CACHE STRING "Bytes the socket client queues for sending before it ends the connection")
set(VELDRIN_SOCKET_RECEIVE_QUEUE_BYTES "67108864" CACHE STRING "Received bytes the socket client queues for delivery before it ends the connection")
set(VELDRIN_LUA_ARRAY_LENGTH_LIMIT "16777216" CACHE STRING "Longest array a script may create")

set(VELDRIN_GENERATED_DIR "${CMAKE_BINARY_DIR}/generated")
configure_file(${CMAKE_CURRENT_LIST_DIR}/VeldrinSettings.h.in ${VELDRIN_GENERATED_DIR}/VeldrinSettings.h @ONLY)
