/*
 * Renders a scene by tracing rays through the intersector and calling the shader at each hit. The
 * constructor rounds every mesh's vertices once into world and camera space. render picks the
 * region, render_pixels spreads its 32-pixel tiles over worker threads, and render_tile samples
 * each pixel, adding samples where the first ones disagree. shade wraps the ray, hit and counters
 * in a SampleContext for the shader. Each thread counts into its own RenderStats, and these are
 * summed after all threads join.
 */
#include "render/renderer.h"
#include "render/sample_context.h"

#include <stdio.h>
#include <time.h>

#include <math.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "render/sampling.h"

namespace qorn::render {

namespace {

constexpr int kTile = 32;

/// Every mesh's vertices mapped by `after` * object_to_world, rounded once.
std::vector<std::vector<miVector>> transformed(const Scene& scene, const Affine& after) {
    std::vector<std::vector<miVector>> out;
    for (const Mesh& mesh : scene.meshes) {
        const Affine map = after * mesh.object_to_world;
        std::vector<miVector> vertices;
        vertices.reserve(mesh.vertices.size());
        // Each vertex is mapped in double precision and rounded to single once, so every reader
        // sees the same positions.
        for (const miVector& v : mesh.vertices) vertices.push_back(to_mi(map.point(to_vec3(v))));
        out.push_back(std::move(vertices));
    }
    return out;
}

void add(RenderStats& into, const RenderStats& from) {
    // seconds is not summed; render_pixels adds wall-clock time itself.
    into.samples += from.samples;
    into.refined_pixels += from.refined_pixels;
    into.shader_calls += from.shader_calls;
    into.unshaded += from.unshaded;
    into.transparent += from.transparent;
    into.connected_calls += from.connected_calls;
}

}  // namespace

Renderer::Renderer(const Scene& scene, const Camera& camera, const ShaderInstance& shader,
                   const RenderSettings& settings)
    : scene_(scene),
      camera_(camera),
      shader_(shader),
      settings_(settings),
      options_{settings.space},
      world_(transformed(scene, Affine{})),
      camera_space_(transformed(scene, camera.world_to_camera())),
      intersector_(scene, world_) {}

const std::vector<miVector>& Renderer::space_vertices(unsigned mesh) const {
    switch (settings_.space) {
        case 'c': return camera_space_[mesh];
        case 'o': return scene_.meshes[mesh].vertices;
        default: return world_[mesh];  // a space the host does not model: internal space
    }
}

Vec3 Renderer::facing_normal(const Ray& ray, const Hit& hit) const {
    const std::vector<miVector>& w = world_[hit.mesh];
    const uint32_t* tri = &scene_.meshes[hit.mesh].indices[3 * static_cast<size_t>(hit.triangle)];
    const Vec3 a = to_vec3(w[tri[0]]);
    const Vec3 n = cross(to_vec3(w[tri[1]]) - a, to_vec3(w[tri[2]]) - a);
    const double l = length(n);
    // !(l > 0) also catches NaN; a degenerate triangle then faces straight back along the ray.
    if (!(l > 0)) return ray.direction * -1.0;
    // Flipping a normal that points along the ray turns it toward the eye, and dividing by l makes
    // it unit length.
    return n * ((dot(n, ray.direction) > 0 ? -1.0 : 1.0) / l);
}

miColor Renderer::shade(const Ray& ray, const Hit& hit, int depth, RenderStats& counters) const {
    // The intersection point in internal (world) space, from Embree's barycentrics.
    const Mesh& mesh = scene_.meshes[hit.mesh];
    const std::vector<miVector>& w = world_[hit.mesh];
    const uint32_t* tri = &mesh.indices[3 * static_cast<size_t>(hit.triangle)];
    const double u = hit.u, v = hit.v;
    // u and v weight the second and third corners: u = v = 0.25 gives weights 0.5, 0.25 and 0.25.
    const Vec3 point = to_vec3(w[tri[0]]) * (1.0 - u - v) + to_vec3(w[tri[1]]) * u + to_vec3(w[tri[2]]) * v;

    // The context lives in this frame, so renderer_data is valid only during the call below.
    SampleContext context(this, &shader_, ray, hit, depth, &counters);
    miState state;
    state.options = &options_;
    state.shader = shader_.desc();
    state.point = to_mi(point);
    state.pri_idx = static_cast<miInteger>(hit.triangle);
    state.renderer_data = host::renderer_data(context);
    // A shader that returns false without writing leaves black at zero alpha.
    miColor result{0, 0, 0, 0};
    ++counters.shader_calls;
    if (!shader_.entry().function(&result, &state, const_cast<void*>(shader_.record()))) ++counters.unshaded;
    return result;
}

miColor Renderer::trace(const Ray& ray, double t_min, int depth, RenderStats& counters) const {
    const Hit hit = intersector_.nearest(ray, t_min);
    return hit.found ? shade(ray, hit, depth, counters) : settings_.background;
}

void Renderer::render_tile(int tile, const Pixels& pixels, Image& image, RenderStats& counters) const {
    // Tiles cover the pixels rendered; x and y are places in the whole picture.
    const int w = pixels.width, h = pixels.height, ox = pixels.x0, oy = pixels.y0;
    const int tiles_x = (w + kTile - 1) / kTile;
    // Tiles run row by row over the region: with a width of 100, tiles_x is 4, and tile 5 starts
    // 32 pixels right and down. x1 and y1 clip the last tiles.
    const int x0 = ox + (tile % tiles_x) * kTile, y0 = oy + (tile / tiles_x) * kTile;
    const int x1 = std::min(x0 + kTile, ox + w), y1 = std::min(y0 + kTile, oy + h);
    const int least = settings_.samples, most = std::max(settings_.samples, settings_.max_samples);
    const auto contrast = static_cast<float>(settings_.contrast);
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            float r = 0, g = 0, b = 0;
            float lo[4] = {INFINITY, INFINITY, INFINITY, INFINITY}, hi[4] = {-INFINITY, -INFINITY, -INFINITY, -INFINITY};
            int covered = 0, n = least;
            for (int s = 0; s < n; ++s) {
                double dx, dy;
                // The least samples are stratified among themselves (as without refinement),
                // the further ones among the most.
                if (s < least) jitter(x, y, s, least, dx, dy);
                else jitter(x, y, s, most, dx, dy);
                // Positions are normalized by the whole picture, so a crop samples the same rays
                // as a full render.
                const Ray ray = camera_.ray((x + dx) / settings_.width, (y + dy) / settings_.height);
                const Hit hit = intersector_.nearest(ray, 0.0);
                miColor c = settings_.background;
                if (hit.found) c = shade(ray, hit, 0, counters);
                covered += hit.found;
                // Coverage is a fourth channel, so a pixel on a silhouette refines even when the
                // colours match.
                const float sample[4] = {c.r, c.g, c.b, hit.found ? 1.0f : 0.0f};
                for (int k = 0; k < 4; ++k) lo[k] = std::min(lo[k], sample[k]), hi[k] = std::max(hi[k], sample[k]);
                // With alpha, the background is transparent: only hits add colour.
                if (hit.found || !settings_.alpha) {
                    r += c.r;
                    g += c.g;
                    b += c.b;
                }
                // After the least samples, a channel range above contrast raises n to most. With
                // samples 2 and max_samples 8, a pixel of one hit and one miss takes 8. A single
                // least sample never refines, since its ranges are 0.
                if (s + 1 == least && most > least) {
                    bool calm = true;
                    for (int k = 0; k < 4; ++k) calm &= hi[k] - lo[k] <= contrast;
                    if (!calm) {
                        n = most;
                        ++counters.refined_pixels;
                    }
                }
            }
            counters.samples += static_cast<uint64_t>(n);
            // Straight alpha: the colour of what covers the pixel, and how much of it does.
            const float weight = static_cast<float>(settings_.alpha ? std::max(covered, 1) : n);
            float* p = image.pixel(x - ox, y - oy);
            p[0] = r / weight;
            p[1] = g / weight;
            p[2] = b / weight;
            p[3] = settings_.alpha ? static_cast<float>(covered) / static_cast<float>(n) : 1.0f;
        }
}

Renderer::Pixels Renderer::region() const {
    if (settings_.crop_width)
        return {settings_.crop_x, settings_.crop_y, settings_.crop_width, settings_.crop_height};
    return {0, 0, settings_.width, settings_.height};
}

Image Renderer::render(RenderStats& stats) const {
    // Reset here because render_pixels only adds, seconds included.
    stats = RenderStats{};
    return render_pixels(region(), stats);
}

Image Renderer::render_pixels(const Pixels& pixels, RenderStats& stats) const {
    const auto start = std::chrono::steady_clock::now();
    Image image(pixels.width, pixels.height);
    const int tiles = ((image.width + kTile - 1) / kTile) * ((image.height + kTile - 1) / kTile);
    // Zero or less asks the hardware. The clamp keeps at least one thread, even for a report of 0
    // or no tiles, and no more threads than tiles.
    int threads = settings_.threads > 0 ? settings_.threads : static_cast<int>(std::thread::hardware_concurrency());
    threads = std::max(1, std::min(threads, tiles));

    std::atomic<int> next_tile{0}, done_tiles{0};
    std::vector<RenderStats> per_thread(static_cast<size_t>(threads));
    std::mutex mutex;
    std::condition_variable finished;
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t)
        pool.emplace_back([&, t] {
            // fetch_add gives each tile to exactly one thread. Tiles are disjoint and each thread
            // writes only its own per_thread entry, so neither needs a lock.
            for (int tile; (tile = next_tile.fetch_add(1)) < tiles;) {
                render_tile(tile, pixels, image, per_thread[static_cast<size_t>(t)]);
                // The notify is sent under the mutex, so the waiter cannot miss it between
                // checking the count and sleeping.
                if (done_tiles.fetch_add(1) + 1 == tiles) {
                    std::lock_guard<std::mutex> lock(mutex);
                    finished.notify_all();
                }
            }
        });

    // The progress bar appears only once a render has taken longer than a moment.
    bool bar_shown = false;
    {
        std::unique_lock<std::mutex> lock(mutex);
        // An empty region satisfies the predicate at once. Otherwise each 250 ms timeout redraws
        // the bar.
        while (!finished.wait_for(lock, std::chrono::milliseconds(250), [&] { return done_tiles.load() == tiles; })) {
            if (!settings_.progress) continue;
            const int percent = static_cast<int>(100.0 * done_tiles.load() / tiles);
            char bar[41];
            // 50 percent fills 20 of the 40 cells.
            for (int i = 0; i < 40; ++i) bar[i] = i < percent * 40 / 100 ? '#' : '.';
            bar[40] = '\0';
            fprintf(stderr, "\rrendering [%s] %3d%%", bar, percent);
            bar_shown = true;
        }
    }
    for (std::thread& t : pool) t.join();
    if (bar_shown) fprintf(stderr, "\rrendering [########################################] 100%%\n");

    for (const RenderStats& s : per_thread) add(stats, s);
    stats.seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return image;
}

}  // namespace qorn::render
