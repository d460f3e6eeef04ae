#pragma once

// The abstract root of the population classes. It only fixes the virtual
// destructor, so that every population is destroyed through its own class.
class _PolymorphPopulation {
public:
    virtual ~_PolymorphPopulation() = default;

protected:
    _PolymorphPopulation() = default;
    _PolymorphPopulation(const _PolymorphPopulation&) = default;
    _PolymorphPopulation& operator=(const _PolymorphPopulation&) = default;
};
