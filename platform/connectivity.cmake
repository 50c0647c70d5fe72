# The connection test opens a TCP socket.
target_link_libraries(qt350_platform PUBLIC Qt6::Network)
