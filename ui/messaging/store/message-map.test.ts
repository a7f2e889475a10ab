import { describe, expect, it } from "vitest";
import { LayeredMap } from "./message-map";

/** A small deterministic random source, so a failure can be replayed. */
function seeded(seed: number): () => number {
  let state = seed;
  return () => {
    state = (state * 1_103_515_245 + 12_345) % 2 ** 31;
    return state / 2 ** 31;
  };
}

describe("layered map", () => {
  it.each([1, 2, 3, 4, 5])("behaves like a Map through random changes (seed %i)", (seed) => {
    const random = seeded(seed);
    let reference = new Map<string, number>(Array.from({ length: 300 }, (_, i) => [`k${i}`, i]));
    let layered = LayeredMap.from(reference);
    const history: LayeredMap<string, number>[] = [];
    const snapshots: [string, number][][] = [];
    for (let step = 0; step < 3_000; step += 1) {
      const key = `k${Math.floor(random() * 400)}`;
      const roll = random();
      reference = new Map(reference);
      if (roll < 0.45) {
        reference.set(key, step);
        layered = layered.with(key, step);
      } else if (roll < 0.8) {
        reference.delete(key);
        layered = layered.without(key);
      } else {
        const other = `k${Math.floor(random() * 400)}`;
        reference.set(key, step).set(other, -step);
        layered = layered.withMany([[key, step], [other, -step]]);
      }
      if (step % 97 === 0) {
        history.push(layered);
        snapshots.push([...reference]);
      }
      expect(layered.size).toBe(reference.size);
      expect(layered.get(key)).toBe(reference.get(key));
      expect(layered.has(key)).toBe(reference.has(key));
    }
    expect([...layered]).toEqual([...reference]);
    expect([...layered.keys()]).toEqual([...reference.keys()]);
    // Earlier versions never change when later ones are made.
    history.forEach((version, i) => expect([...version]).toEqual(snapshots[i]));
  });

  it("answers the same map when removing an absent key", () => {
    const map = LayeredMap.from([["a", 1]]);
    expect(map.without("b")).toBe(map);
  });
});
