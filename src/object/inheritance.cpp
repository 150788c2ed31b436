// The inheritance graph of registered C++ classes, its searches and the cast cache.
#include "python_compat.hpp"

#include <quorl/python/object/inheritance.hpp>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <queue>
#include <tuple>
#include <type_traits>
#include <typeinfo>
#include <vector>

namespace quorl::python::objects {
namespace {

using vertex_t = unsigned;
constexpr unsigned infinity = std::numeric_limits<unsigned>::max();

// A directed multigraph whose edges carry cast functions, with a distance table computed on
// demand, one row per target vertex.
class cast_graph {
public:
    vertex_t add_vertex() {
        m_out.emplace_back();
        m_in.emplace_back();
        return static_cast<vertex_t>(m_out.size() - 1);
    }

    bool add_edge(vertex_t source, vertex_t target, cast_function cast) {
        m_out[source].push_back(edge{target, cast});
        m_in[target].push_back(source);
        // Every row may change with a new edge, not only with a new vertex: a cached row that
        // misses the edge would keep reporting the old distances (and failures).
        m_rows.clear();
        return true;
    }

    std::size_t vertex_count() const noexcept { return m_out.size(); }

    // Row t: entry v is the least number of edges on a path from v to t, or infinity. The table
    // is n x n for the current n vertices, but a row takes memory only once it is computed: a
    // binding with thousands of classes looks up only a few targets.
    unsigned const *distances_to(vertex_t t) {
        std::size_t const n = vertex_count();
        if (m_rows.size() != n) {
            m_rows.clear();
            m_rows.resize(n);
        }
        std::vector<unsigned> &row = m_rows[t];
        if (row.empty()) {
            row.assign(n, infinity);
            // Breadth-first along the edges taken backwards.
            std::vector<vertex_t> queue{t};
            row[t] = 0;
            for (std::size_t head = 0; head < queue.size(); ++head) {
                vertex_t const v = queue[head];
                for (vertex_t source : m_in[v]) {
                    if (row[source] == infinity && source != t) {
                        row[source] = row[v] + 1;
                        queue.push_back(source);
                    }
                }
            }
        }
        return row.data();
    }

    struct edge {
        vertex_t target;
        cast_function cast;
    };
    std::vector<edge> const &out_edges(vertex_t v) const { return m_out[v]; }

private:
    std::vector<std::vector<edge>> m_out;
    std::vector<std::vector<vertex_t>> m_in;
    std::vector<std::vector<unsigned>> m_rows; // one per target vertex, empty until computed
};

struct index_entry {
    type_info type;
    vertex_t vertex;
    dynamic_id_function dynamic_id;
};

struct cache_element {
    type_info source;
    type_info target;
    std::ptrdiff_t source_offset;
    type_info dynamic_type;
    std::ptrdiff_t result_offset;
};

constexpr std::ptrdiff_t not_found = std::numeric_limits<std::ptrdiff_t>::min();

// Key order: source, target (type order), source offset (signed), dynamic type.
bool key_less(cache_element const &a, cache_element const &b) noexcept {
    if (a.source < b.source)
        return true;
    if (b.source < a.source)
        return false;
    if (a.target < b.target)
        return true;
    if (b.target < a.target)
        return false;
    if (a.source_offset != b.source_offset)
        return a.source_offset < b.source_offset;
    return a.dynamic_type < b.dynamic_type;
}
bool same_key(cache_element const &a, cache_element const &b) noexcept {
    return !key_less(a, b) && !key_less(b, a);
}

// Process-wide state, created on first use and never released.
struct inheritance_state {
    std::vector<index_entry> types; // sorted by type, no duplicates
    cast_graph full_graph;          // every cast
    cast_graph up_graph;            // upcasts only
    std::vector<cache_element> cache;
    std::size_t purged_length = 0; // the cache length after the last purge of failures
};

inheritance_state &state() {
    static inheritance_state *s = new inheritance_state;
    return *s;
}

std::vector<index_entry>::iterator type_position(type_info type) {
    auto &types = state().types;
    return std::lower_bound(types.begin(), types.end(), type,
                            [](index_entry const &e, type_info t) { return e.type < t; });
}

index_entry *find_type(type_info type) {
    auto it = type_position(type);
    return it != state().types.end() && it->type == type ? &*it : nullptr;
}

index_entry &enter_type(type_info type) {
    auto it = type_position(type);
    if (it != state().types.end() && it->type == type)
        return *it;
    vertex_t const v = state().full_graph.add_vertex();
    vertex_t const v2 = state().up_graph.add_vertex();
    QUORL_PYTHON_ASSERT(v == v2, "v == v2");
    (void)v2;
    return *state().types.insert(it, index_entry{type, v, nullptr});
}

void *identity_cast(void *p) {
    return p;
}

struct q_elt {
    unsigned distance;
    void *source_address;
    vertex_t vertex;
    cast_function cast;
    std::size_t order; // when pushed: states of equal distance leave in that order
};

// Greatest distance first; among equal distances the earlier state first.
struct leaves_later {
    bool operator()(q_elt const &a, q_elt const &b) const noexcept {
        if (a.distance != b.distance)
            return a.distance < b.distance;
        return a.order > b.order;
    }
};

void *search(cast_graph &g, vertex_t s, void *p, vertex_t t) {
    unsigned const *distance = g.distances_to(t);
    if (distance[s] == infinity)
        return nullptr;

    std::vector<std::pair<vertex_t, void *>> visited; // sorted
    std::priority_queue<q_elt, std::vector<q_elt>, leaves_later> queue;
    std::size_t order = 0;
    queue.push(q_elt{distance[s], p, s, &identity_cast, order++});
    while (!queue.empty()) {
        q_elt const top = queue.top();
        queue.pop();
        void *const address = top.cast(top.source_address);
        if (!address)
            continue; // the cast rejected the object
        if (top.vertex == t)
            return address;
        std::pair<vertex_t, void *> const here(top.vertex, address);
        auto at = std::lower_bound(visited.begin(), visited.end(), here);
        if (at != visited.end() && *at == here)
            continue;
        visited.insert(at, here);
        for (cast_graph::edge const &e : g.out_edges(top.vertex)) {
            // A vertex that cannot reach the target only costs work: leaving it out changes
            // neither which target states are found nor their order.
            if (distance[e.target] == infinity)
                continue;
            queue.push(q_elt{distance[e.target], address, e.target, e.cast, order++});
        }
    }
    return nullptr;
}

// The result offset of `key` (its record in the cast cache, made by a search when missing).
// Both types are known.
std::ptrdiff_t cached_offset(cache_element const &key, vertex_t s, vertex_t t, void *p,
                             bool use_full_graph) {
    auto &cache = state().cache;
    auto pos = std::lower_bound(cache.begin(), cache.end(), key, key_less);
    if (pos != cache.end() && same_key(*pos, key))
        return pos->result_offset;
    void *const result = search(use_full_graph ? state().full_graph : state().up_graph, s, p, t);
    cache_element record = key;
    record.result_offset =
        result ? reinterpret_cast<std::intptr_t>(result) - reinterpret_cast<std::intptr_t>(p)
               : not_found;
    cache.insert(pos, record);
    return record.result_offset;
}

// A small direct-mapped memo in front of the type table and the cast cache, keyed by the
// addresses of the platform's type records: the same address is always the same type, so a hit
// is the cache's own answer for the key, found without the binary searches. A type that has
// several records (one per module) merely fills several slots. Emptied by every registration,
// so it never outlives a cached failure (add_cast) or a replaced dynamic-identity function.
struct memo_slot {
    std::type_info const *source;
    std::type_info const *target;
    std::type_info const *dynamic_type;
    std::ptrdiff_t source_offset;
    std::ptrdiff_t result_offset;
    dynamic_id_function dynamic_id; // the source's; null when it has none or the lookup is static
    bool polymorphic;
};
constexpr std::size_t memo_size = 64;
memo_slot memo[memo_size]; // constant-initialised: usable before any dynamic initialisation

std::type_info const *record_of(type_info t) noexcept {
    static_assert(sizeof(type_info) == sizeof(std::type_info const *) &&
                      std::is_trivially_copyable_v<type_info>,
                  "type_info is exactly the address of the platform's type record");
    std::type_info const *record;
    std::memcpy(&record, &t, sizeof record);
    return record;
}

memo_slot &memo_slot_for(std::type_info const *source, std::type_info const *target,
                         bool polymorphic) noexcept {
    auto const a = reinterpret_cast<std::uintptr_t>(source);
    auto const b = reinterpret_cast<std::uintptr_t>(target);
    std::uintptr_t h = (a >> 4) * 0x9E3779B97F4A7C15u ^ (b >> 4) ^ std::uintptr_t(polymorphic);
    h ^= h >> 29;
    return memo[h % memo_size];
}

void forget_memo() noexcept {
    for (memo_slot &slot : memo)
        slot = memo_slot{};
}

void *convert_type_slow(void *p, type_info source, type_info target, bool polymorphic,
                        memo_slot &slot);

// The lookup behind both find functions: the memo first (a few instructions), then the tables.
inline void *convert_type(void *p, type_info source, type_info target, bool polymorphic) {
    std::type_info const *const source_record = record_of(source);
    std::type_info const *const target_record = record_of(target);
    memo_slot &slot = memo_slot_for(source_record, target_record, polymorphic);

    if (slot.source == source_record && slot.target == target_record &&
        slot.polymorphic == polymorphic) {
        // Fast path: both types known, the source's dynamic identity remembered.
        dynamic_id_t identity(p, source);
        if (slot.dynamic_id)
            identity = slot.dynamic_id(p);
        std::ptrdiff_t const source_offset =
            reinterpret_cast<std::intptr_t>(p) - reinterpret_cast<std::intptr_t>(identity.first);
        if (slot.source_offset == source_offset &&
            slot.dynamic_type == record_of(identity.second)) {
            if (slot.result_offset == not_found)
                return nullptr;
            return static_cast<char *>(p) + slot.result_offset;
        }
    }

    return convert_type_slow(p, source, target, polymorphic, slot);
}

// Kept out of line so that the memo's fast path stays small.
QUORL_PYTHON_NOINLINE void *convert_type_slow(void *p, type_info source, type_info target,
                                              bool polymorphic, memo_slot &slot) {
    std::type_info const *const source_record = record_of(source);
    std::type_info const *const target_record = record_of(target);
    index_entry const *src = find_type(source);
    index_entry const *dst = find_type(target);
    if (!src || !dst) {
        // Unknown types: nothing goes into the cast cache. The memo remembers the answer until
        // the next registration (the only way a type becomes known); the fast path above then
        // returns null without calling a dynamic-identity function, as here.
        slot = memo_slot{source_record, target_record, source_record, 0,
                         not_found,     nullptr,       polymorphic};
        return nullptr;
    }

    dynamic_id_function const get_id = polymorphic ? src->dynamic_id : nullptr;
    dynamic_id_t identity(p, source);
    if (get_id)
        identity = get_id(p);

    std::ptrdiff_t const source_offset =
        reinterpret_cast<std::intptr_t>(p) - reinterpret_cast<std::intptr_t>(identity.first);
    cache_element const key{source, target, source_offset, identity.second, 0};
    bool const use_full = get_id && !(identity.second == source);
    std::ptrdiff_t const offset = cached_offset(key, src->vertex, dst->vertex, p, use_full);

    slot =
        memo_slot{source_record, target_record, record_of(identity.second), source_offset, offset,
                  get_id,        polymorphic};
    return offset == not_found ? nullptr : static_cast<char *>(p) + offset;
}

} // namespace

void register_dynamic_id_aux(type_info static_type, dynamic_id_function get_id) {
    forget_memo();
    enter_type(static_type).dynamic_id = get_id;
}

void add_cast(type_info source, type_info target, cast_function cast, bool is_downcast) {
    forget_memo();
    inheritance_state &s = state();
    // The new edge may make a failed cast succeed: forget every cached failure. Failures can only
    // have been added since the last purge, so nothing is scanned while the cache has not grown.
    if (s.cache.size() > s.purged_length) {
        s.cache.erase(
            std::remove_if(s.cache.begin(), s.cache.end(),
                           [](cache_element const &e) { return e.result_offset == not_found; }),
            s.cache.end());
        s.purged_length = s.cache.size();
    }

    s.types.reserve(s.types.size() + 2); // entering the target keeps the source's entry in place
    vertex_t const src = enter_type(source).vertex;
    vertex_t const dst = enter_type(target).vertex;

    if (!is_downcast) {
        bool added = s.up_graph.add_edge(src, dst, cast);
        QUORL_PYTHON_ASSERT(added, "added");
        (void)added;
    }
    bool added = s.full_graph.add_edge(src, dst, cast);
    QUORL_PYTHON_ASSERT(added, "added");
    (void)added;
}

void *find_static_type(void *p, type_info source, type_info target) {
    return convert_type(p, source, target, false);
}

void *find_dynamic_type(void *p, type_info source, type_info target) {
    return convert_type(p, source, target, true);
}

} // namespace quorl::python::objects
