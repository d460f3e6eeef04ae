#!/usr/bin/env python3
"""Independent recomputation of a producer/consumer site, generation by generation.

One site without transport. A producer (INH strategy: x + x * v_N * s_N) eats
sugar (nonspecific substrate 0) and releases a product (specific substrate 0,
SIMPLE synthesis: size * allele value * CPROD molecules, released one
generation later). A consumer (SYMBIOTIC: x + x * sqrt(v_N s_N * v_S s_S))
needs both the sugar and the product. K_DEATH is 0.

Every generation runs in this order: demand, uptake (each population is
offered the molecules in the medium it processes, up to its free store
capacity), synthesis (last generation's production reaches the site, the
next one is set from the size), growth on the whole stores (fill level s =
store / (capacity * size)), and after transport the stores shrink to a
thousandth.

The numbers printed are the ones tests/world/StoreTimingTest.cpp expects.
Run: python3 tests/world/store_timing_reference.py
"""
import math
import struct


def f32(x):
    return struct.unpack("f", struct.pack("f", x))[0]


AVOGADRO = 6.02e23
LITRE = f32(0.001)
DEMAND = f32(5.4e-12)

V = f32(1e-4)
UNIT = V * AVOGADRO * LITRE  # molecules per concentration unit

sugar = f32(1.0)
product = f32(0.0)

producer = dict(size=1e6, cap_ns=5e9, ns=0.0, production=0.0)
consumer = dict(size=1e6, cap_ns=5e9, cap_ss=1e8, ns=0.0, ss=0.0)
CPROD = 1e9
V_PRODUCER_N = 1.0
V_CONSUMER_N = 1.0
V_CONSUMER_S = 1.0

print("gen  producer  consumer  sugar  product")
for generation in range(1, 9):
    # Demand (single precision per population) and the site's total.
    d_p = f32(producer["size"] * DEMAND)
    d_c = f32(consumer["size"] * DEMAND)
    total = f32(d_p + d_c)
    factor = f32(V / total) if total >= f32(V - f32(1e-10)) else 1.0

    def offer(demand, concentration):
        return f32(f32(factor * LITRE) * demand) * AVOGADRO * concentration

    # Uptake: everybody is offered from the concentrations at the start.
    taken_product = min(offer(d_c, product), consumer["cap_ss"] * consumer["size"] - consumer["ss"])
    consumer["ss"] += taken_product
    taken_p = min(offer(d_p, sugar), producer["cap_ns"] * producer["size"] - producer["ns"])
    producer["ns"] += taken_p
    taken_c = min(offer(d_c, sugar), consumer["cap_ns"] * consumer["size"] - consumer["ns"])
    consumer["ns"] += taken_c
    product = f32(max(0.0, product - taken_product / UNIT))
    sugar = f32(max(0.0, sugar - (taken_p + taken_c) / UNIT))

    # Synthesis: last generation's production arrives, the next one is set.
    product = f32(product + producer["production"] / UNIT)
    producer["production"] = producer["size"] * 1.0 * CPROD

    # Growth on the whole stores.
    n = producer["size"]
    s = producer["ns"] / (producer["cap_ns"] * n)
    producer["size"] = n + n * V_PRODUCER_N * s
    n = consumer["size"]
    a = V_CONSUMER_N * consumer["ns"] / (consumer["cap_ns"] * n)
    b = V_CONSUMER_S * consumer["ss"] / (consumer["cap_ss"] * n)
    consumer["size"] = n + n * math.sqrt(a * b)

    # After transport: the stores shrink to a thousandth.
    producer["ns"] *= 0.001
    consumer["ns"] *= 0.001
    consumer["ss"] *= 0.001

    print(f"{generation}  {producer['size']:.6e}  {consumer['size']:.6e}  {sugar:.6e}  {product:.6e}")
