// Another build of the tools (the portable arithmetic forced, or the Windows build) must write
// the same bytes as this one. Both are run on the same generated inputs, chosen where
// arithmetics part: large coordinates whose last digits show every bit, sparse bit patterns
// that tie, signed zeros and counts at the ends of the 32-bit range.
#include <charconv>
#include <cmath>
#include <random>
#include <string>

#include <gtest/gtest.h>

#include "program_run.h"

namespace {

class Generator {
public:
    explicit Generator(std::uint64_t seed) : random_(seed) {}

    double coordinate()
    {
        switch (pick(5)) {
        case 0: return sign() * std::pow(10.0, std::uniform_real_distribution<double>(-20, 15)(random_));
        case 1: return sign() * std::ldexp(sparse(), 20 + static_cast<int>(pick(26)));
        case 2: return pick(2) ? 0.0 : -0.0;
        case 3: return sign() * static_cast<double>(pick(1000000)) / 8;
        default: return sign() * std::ldexp(1.0 + std::ldexp(static_cast<double>(pick(16)), -52),
                                            static_cast<int>(pick(40)));
        }
    }

    // A count of a raster: from 1 to the top of the 32-bit range.
    std::int32_t count()
    {
        switch (pick(4)) {
        case 0: return pick(2) ? 2147483647 : 1;
        case 1: return static_cast<std::int32_t>((1u << pick(31)) - 1) | 1;
        case 2: return static_cast<std::int32_t>(pick(5000)) + 1;
        default: return static_cast<std::int32_t>(random_() & 0x7fffffff) | 1;
        }
    }

    // A cell size: above zero.
    double cell_size()
    {
        const double size = std::fabs(coordinate());
        return size > 0.0 ? size : 0.5;
    }

    // The shortest text that reads back as exactly `value`.
    static std::string text(double value)
    {
        char digits[64];
        const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
        return std::string(digits, end);
    }

private:
    std::uint64_t pick(std::uint64_t n) { return random_() % n; }
    double sign() { return pick(2) ? 1.0 : -1.0; }
    double sparse()
    {
        double value = 1.0;
        for (std::uint64_t n = pick(4); n > 0; --n)
            value += std::ldexp(1.0, -1 - static_cast<int>(pick(52)));
        return value;
    }

    std::mt19937_64 random_;
};

std::string generated_doc(Generator& generator)
{
    std::string doc = "file title  : generated\n";
    for (int block = 0; block < 60; ++block) {
        doc += "columns     : " + std::to_string(generator.count()) + "\n";
        doc += "rows        : " + std::to_string(generator.count()) + "\n";
        doc += "min. X\nmax. X\nmin. Y\nmax. Y\nresolution\n";
    }
    return doc;
}

void expect_same_run(const std::string& tool, const Files& inputs,
                     const std::vector<std::string>& args)
{
    ScratchDir native_dir;
    ScratchDir other_dir;
    native_dir.write(inputs);
    other_dir.write(inputs);
    const RunResult native = run_program(native_tool_command(tool, args), native_dir.path());
    const RunResult other = run_program(tool_command(tool, args), other_dir.path());
    EXPECT_EQ(native.status, 0);
    EXPECT_EQ(other.status, native.status);
    EXPECT_EQ(other_dir.read(), native_dir.read());
}

TEST(Agreement, AnotherBuildWritesTheSameBytes)
{
    if (!testing_other_build())
        GTEST_SKIP() << "set ZEL_TEST_TOOLS_DIR to compare another build with this one";
    Generator generator(20261222);
    for (int run = 0; run < 20; ++run) {
        SCOPED_TRACE(run);
        const std::string doc = generated_doc(generator);
        const std::string tfw = Generator::text(generator.cell_size()) + "\n0\n0\n0\n" +
                                Generator::text(generator.coordinate()) + "\n" +
                                Generator::text(generator.coordinate()) + "\n";
        expect_same_run("zelmapw", {{"s.tfw", tfw}, {"s.doc", doc}},
                        {"s", "s", Generator::text(generator.coordinate())});

        const std::string fgd =
            "8.4      TITLE: run " + std::to_string(run) + "\n" +
            "1.2.3    SUPPLEMENTAL INFORMATION: " + Generator::text(generator.coordinate()) + ", " +
            Generator::text(generator.coordinate()) + "\n" +
            "3.4.2    ROW COUNT: " + std::to_string(generator.count()) + "\n" +
            "3.4.3    COLUMN COUNT: " + std::to_string(generator.count()) + "\n" +
            "4.1.2.4.2.1   ABSCISSA RESOLUTION: " + Generator::text(generator.cell_size()) + "\n";
        expect_same_run("zelmap", {{"s.fgd", fgd}, {"s.doc", doc}}, {"s", "s"});
    }
}

}  // namespace
