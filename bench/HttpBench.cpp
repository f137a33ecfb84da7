// 1,000 sequential GETs to a local server through Thttp::fGet, against the same loop written
// directly on libcurl with one handle. Both must keep to one connection for the whole run.
#include "httpserver/LocalServer.h"
#include "platform/ExecutablePath.h"
#include "web/uClasse.HTTP.h"
#include "web/uDmHttp.h"

#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <curl/curl.h>

namespace {

constexpr int Requests = 1000;
// Starts with a slash: the libcurl loop appends it to the base URL as it is, while the fGet
// benchmark skips the first character.
const char* const Path = "/maps/api/geocode/json?address=Rua%20das%20Flores,%20120&key=chave";
// One fixed answer for every request, so the server's share of the work is the same for both
// loops.
const std::string AnswerBody =
    R"({"results":[{"geometry":{"location":{"lat":-23.5505199,"lng":-46.6333094}}}],)"
    R"("status":"OK"})";

// Puts a new server in the caller's pointer, which owns it and decides how long it lives; the
// reference returned is valid only that long.
LocalHttp::Server& serverFor(std::unique_ptr<LocalHttp::Server>& server) {
    server = std::make_unique<LocalHttp::Server>();
    server->answerWith(LocalHttp::Answer::text(200, AnswerBody, "application/json; charset=UTF-8"));
    return *server;
}

void report(benchmark::State& state, const LocalHttp::Server& server) {
    state.counters["connections"] = server.connections();
    // Requests per second: two iterations count as 2,000 requests over their time.
    state.counters["requests"] = benchmark::Counter(double(Requests) * double(state.iterations()),
                                                    benchmark::Counter::kIsRate);
    if (server.connections() != 1)
        state.SkipWithError("the requests did not share one connection");
}

void Thttp_fGet_1000(benchmark::State& state) {
    QTemporaryDir folder; // an executable folder without config.ini: default settings
    Platform::setExecutableDirectoryForTests(folder.path());
    // Declared outside the block below, so the server outlives the client module and can still be
    // asked for its connection count.
    std::unique_ptr<LocalHttp::Server> server;
    serverFor(server);
    {
        TdmHTTP module;
        // Set before the first fGet and cleared before the module is destroyed. The one module
        // serves all iterations, as the single handle does in the libcurl loop.
        dmHTTP = &module;
        Thttp http;
        http.fUrl = QString::fromStdString(server->baseUrl());
        http.fEnpoint = QString::fromLatin1(Path + 1);
        for (auto _ : state)
            for (int i = 0; i < Requests; ++i)
                benchmark::DoNotOptimize(http.fGet());
        dmHTTP = nullptr;
    }
    report(state, *server);
}

size_t collect(char* data, size_t size, size_t count, void* target) {
    // Returning the full size tells libcurl that the piece was accepted; another number would end
    // the transfer with an error.
    static_cast<std::string*>(target)->append(data, size * count);
    return size * count;
}

void RawCurl_Get_1000(benchmark::State& state) {
    std::unique_ptr<LocalHttp::Server> server;
    serverFor(server);
    const std::string url = server->baseUrl() + Path;
    std::string body;
    // One handle for the whole benchmark, because libcurl keeps the open connection with it and
    // reuses it for the next request.
    CURL* handle = curl_easy_init();
    curl_slist* headers = curl_slist_append(
        nullptr, "Accept: text/html,application/xhtml+xml,application/xml;q=0.9,*/*;q=0.8");
    headers = curl_slist_append(headers, "User-Agent: Mozilla/3.0 (compatible; Indy Library)");
    curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
    curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, &collect);
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, &body);
    // An empty name turns on cookie handling without reading a file.
    curl_easy_setopt(handle, CURLOPT_COOKIEFILE, "");
    // Keeps a proxy set in the environment from coming between the loop and the local server.
    curl_easy_setopt(handle, CURLOPT_PROXY, "");
    for (auto _ : state)
        for (int i = 0; i < Requests; ++i) {
            // The string keeps its capacity, so later answers of the same size need no new
            // allocation.
            body.clear();
            if (curl_easy_perform(handle) != CURLE_OK) {
                state.SkipWithError("request failed");
                break;
            }
            benchmark::DoNotOptimize(body);
        }
    curl_slist_free_all(headers);
    curl_easy_cleanup(handle);
    report(state, *server);
}

} // namespace

// Wall-clock time, so that waiting for the server's answers is counted.
BENCHMARK(RawCurl_Get_1000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Thttp_fGet_1000)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
