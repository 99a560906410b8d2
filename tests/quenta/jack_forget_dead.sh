# Sourced by the scripts that start a JACK server of their own.
#
# jackd keeps a registry of running servers in /dev/shm with room for eight.
# A server that is killed (as some checks do on purpose, or an aborted run)
# keeps its slot until a server of the same name starts again, so servers
# with fresh names eventually fail with "Too many servers already active".
# When no jackd runs at all every slot is stale: remove the registry and the
# semaphores it left, and the next server makes a new one.
jack_forget_dead_servers() {
  if ! pgrep -x jackd >/dev/null 2>&1 && ! pgrep -x jackdbus >/dev/null 2>&1; then
    rm -f /dev/shm/jack-shm-registry /dev/shm/jack_sem.* 2>/dev/null || true
  fi
}
