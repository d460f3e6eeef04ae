#pragma once

class Environment;

// The per-site population registry: the populations of one site (or the processor's population templates).
class PopulationRegistry {
public:
    // Makes `site` the site this registry belongs to (not owned; null for the
    // template registry).
    void setSite(Environment* site);
    // The site this registry belongs to, or null.
    Environment* site() const { return site_; }

private:
    Environment* site_ = nullptr;
};
