"""Loads the output of microcosm runs into pandas data frames.

    import microcosm_results as mr
    run = mr.load_run("runs/chemostat")
    run.sizes        # generation, population, x, y, z, size
    summary = mr.load_summary("sweep-chemostat")   # a tools/sweep study

Every frame is in long ("tidy") form: one row per observation. Site
coordinates x, y, z are counted from 1, as in the file names; generation 0 is
the state before the first generation.
"""
from .loader import Run, load_run, load_summary

__all__ = ["Run", "load_run", "load_summary"]
