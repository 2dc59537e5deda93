// Micro-benchmarks: the rewrite pass over a documentation file in memory, and the number
// reading and writing.
#include <string>

#include <benchmark/benchmark.h>

#include "documentation.h"
#include "numbers.h"
#include "rewrite.h"
#include "zelmapw/zelmapw.h"

namespace {

// Gives the documentation file in reads of a buffer's size, as a file gives it.
class DocumentSource : public ByteSource {
public:
    explicit DocumentSource(const std::string& text) : text_(text) {}
    BytesRead read_some(char* buffer, std::size_t size) override
    {
        // The copy stops at the end of the text, so a text of 10 bytes read with a size of 4 gives
        // 4, 4, 2 and then 0 bytes. The offset never passes the text's length, which copy would
        // answer with an exception.
        const std::size_t n = text_.copy(buffer, size, offset_);
        offset_ += n;
        return {n, {}};
    }

private:
    // Held by reference, so the text must outlive the source.
    const std::string& text_;
    std::size_t offset_ = 0;
};

// Takes the output and keeps only its size, so that the pass alone is measured.
class CountingSink : public ByteSink {
public:
    ByteFailure write_all(const char*, std::size_t size) override
    {
        written += size;
        return {};
    }
    std::size_t written = 0;
};

std::string documentation(LineKind kind, int lines)
{
    std::string doc = documentation_head(kind);
    // For the key-letter kinds the line's text goes by `i % 4`, so 100,000 lines hold 25,000 of
    // each of the four.
    for (int i = 0; i < lines; ++i)
        doc += documentation_line(kind, i);
    return doc + documentation_tail(kind);
}

// The pass over 100,000 lines of each kind in memory.
void rewrite_pass(benchmark::State& state, LineKind kind)
{
    // Built before the loop, so that its making is not timed.
    const std::string doc = documentation(kind, 100000);
    for (auto _ : state) {
        // New for each pass: a source that has been read through stays at its end and would give
        // the next pass nothing.
        DocumentSource source(doc);
        CountingSink sink;
        TextReader bakfile(source, "scene.bak");
        TextWriter outfile(sink, "scene.doc");
        Rewrite rewrite{world_file_tool.keys, {}, 0.0};
        rewrite.values.rez = 2.0;
        rewrite.values.x = 101.0;
        rewrite.values.y = 199.0;
        // Either result converts to true on a failure, and the flush runs only after a rewrite
        // that succeeded.
        if (rewrite_lines(bakfile, outfile, rewrite) || outfile.flush())
            state.SkipWithError("the pass failed");
        benchmark::DoNotOptimize(sink.written);
    }
    // Counts the bytes of the input, not those written to the sink.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * doc.size()));
}
BENCHMARK_CAPTURE(rewrite_pass, lineage_lines, LineKind::Lineage);
BENCHMARK_CAPTURE(rewrite_pass, key_letter_lines, LineKind::KeyLetters);
BENCHMARK_CAPTURE(rewrite_pass, key_letter_lines_lf, LineKind::KeyLettersLf);

void reading_decimals(benchmark::State& state)
{
    // The third needs all 53 bits of a double (2^32 + 2^-20), and 1e999 is beyond its range.
    const std::string texts[] = {"2.0000000000E+00", "  101.25", "-4294967296.00000095367431640625",
                                 "1e999", "12abc"};
    for (auto _ : state) {
        for (const std::string& text : texts)
            benchmark::DoNotOptimize(read_decimal(text));
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * std::size(texts)));
}
BENCHMARK(reading_decimals);

void reading_counts(benchmark::State& state)
{
    const std::string texts[] = {"40", " 2147483647", "-12", "512abc", "99999999999"};
    for (auto _ : state) {
        for (const std::string& text : texts)
            benchmark::DoNotOptimize(read_count(text));
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * std::size(texts)));
}
BENCHMARK(reading_counts);

void writing_six_decimals(benchmark::State& state)
{
    // 0.0078125 lies exactly halfway between two numbers of six decimals, and 1e20 is too large
    // for a 64-bit integer.
    const double values[] = {120.0, -2147483648.000000476837158203125, 10737418240.0000019,
                             0.0078125, 1e20};
    std::string out;
    for (auto _ : state) {
        for (double value : values) {
            // The number is appended, so the text of the one before must go first.
            out.clear();
            append_fixed6(out, value);
            benchmark::DoNotOptimize(out.data());
        }
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * std::size(values)));
}
BENCHMARK(writing_six_decimals);

}  // namespace

BENCHMARK_MAIN();
