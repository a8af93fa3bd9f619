// The context-creation thread: its stack and name, and the exit code 101 paths.
#include "context.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <sys/resource.h>

#include <stdexcept>

namespace brevane {
namespace {

struct Observed {
    std::size_t stack_bytes = 0;
    std::string name;
    bool other_thread = false;
};
Observed observed;
pthread_t main_thread;

AppContext observing_builder(AssetStore store) {
    pthread_attr_t attributes;
    if (pthread_getattr_np(pthread_self(), &attributes) == 0) {
        pthread_attr_getstacksize(&attributes, &observed.stack_bytes);
        pthread_attr_destroy(&attributes);
    }
    char name[16] = {};
    pthread_getname_np(pthread_self(), name, sizeof name);
    observed.name = name;
    observed.other_thread = !pthread_equal(pthread_self(), main_thread);
    return build_app_context(store);
}

AppContext throwing_builder(AssetStore) { throw std::runtime_error("the builder broke"); }

TEST(ContextThread, RunsTheBuilderOnAnEightMegabyteThread) {
    main_thread = pthread_self();
    // A thread without a stack size of its own gets the default, which follows `ulimit -s`
    // and is often 8 MiB already: shrink it so that only the thread's own request passes.
    pthread_attr_t defaults;
    ASSERT_EQ(pthread_getattr_default_np(&defaults), 0);
    pthread_attr_t small;
    pthread_attr_init(&small);
    pthread_attr_setstacksize(&small, 256 * 1024);
    ASSERT_EQ(pthread_setattr_default_np(&small), 0);
    pthread_attr_destroy(&small);
    const AppContext context = create_app_context(embedded_asset_store(), &observing_builder);
    ASSERT_EQ(pthread_setattr_default_np(&defaults), 0);
    pthread_attr_destroy(&defaults);
    EXPECT_TRUE(observed.other_thread);
    EXPECT_GE(observed.stack_bytes, 8u * 1024 * 1024);
    EXPECT_EQ(observed.name, "create-context");
    EXPECT_EQ(context.config.identifier, "com.kestrow.brevane");
    ASSERT_TRUE(context.assets);
    EXPECT_EQ(context.assets->entries.size(), 5u);
}

TEST(ContextThreadDeathTest, AThrowingBuilderEndsTheProcessWith101) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(create_app_context(embedded_asset_store(), &throwing_builder), ::testing::ExitedWithCode(101),
                "thread 'create-context' failed at build_app_context: the builder broke\n"
                "brevane: the generated context panicked during its creation");
}

// AddressSanitizer cannot run under an address-space limit: its own mappings fail first.
#if !defined(__SANITIZE_ADDRESS__)
TEST(ContextThreadDeathTest, AThreadThatCannotStartEndsTheProcessWith101) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            // No room left for an 8 MiB stack.
            rlimit limit{};
            getrlimit(RLIMIT_AS, &limit);
            limit.rlim_cur = 0;
            setrlimit(RLIMIT_AS, &limit);
            create_app_context(embedded_asset_store(), &build_app_context);
        },
        ::testing::ExitedWithCode(101),
        "thread 'main' failed at create_app_context: unable to create thread with 8MiB stack: ");
}
#endif

}  // namespace
}  // namespace brevane
