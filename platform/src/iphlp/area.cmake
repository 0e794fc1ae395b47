# The IP helper talks to the host's interfaces and routing netlink: host headers, compiled on its own.
qv_no_unity(src/iphlp/ip_helper.cpp)
