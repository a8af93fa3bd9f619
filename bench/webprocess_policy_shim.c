// Preloaded into the desktop program by bench/webprocess_crashes.sh: the web view's
// hardware-acceleration policy comes from BREVANE_BENCH_GL_POLICY (0 on demand,
// 1 always, 2 never; empty: WebKit's default) instead of the program's own choice.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdlib.h>

typedef void* (*SettingsNew)(void);
typedef void (*SetPolicy)(void*, int);

static SetPolicy real_set_policy(void) {
    return (SetPolicy)dlsym(RTLD_NEXT, "webkit_settings_set_hardware_acceleration_policy");
}

void* webkit_settings_new(void) {
    void* settings = ((SettingsNew)dlsym(RTLD_NEXT, "webkit_settings_new"))();
    const char* policy = getenv("BREVANE_BENCH_GL_POLICY");
    if (policy != NULL && *policy != '\0') real_set_policy()(settings, atoi(policy));
    return settings;
}

void webkit_settings_set_hardware_acceleration_policy(void* settings, int policy) {
    const char* forced = getenv("BREVANE_BENCH_GL_POLICY");
    if (forced == NULL) real_set_policy()(settings, policy);
}
