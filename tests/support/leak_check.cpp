// The leak checker's defaults for every test binary of the sanitized build; LSAN_OPTIONS given
// when a test runs still override them flag by flag.
//
// use_tls=0: the checker does not read thread-local storage as roots. Its reading of a
// thread's dynamic TLS blocks (those of the GL driver and the libraries it loads) takes a block
// that happens to start 16 bytes into a page for one with an old glibc's header, reads a size
// and a start out of the allocator's own bytes and crashes scanning that range at exit
// ("Tracer caught signal 11"), failing a test that passed; where the blocks land moves with
// every allocation before them. Without TLS roots nothing is missed: what only thread-local
// storage holds is reported as leaked instead, and the system libraries' own such blocks are in
// lsan.supp. The game keeps nothing in thread-local storage.
extern "C" const char* __lsan_default_options() { return "use_tls=0"; }
