/**
 * An immutable map for large timelines. Each change answers a new map that
 * shares the bulk of its entries with the previous one: a frozen base plus a
 * small layer of changes, folded into a new base once the layer grows. A
 * change therefore costs about the size of the layer instead of the whole
 * timeline, while readers see an ordinary read-only map with the iteration
 * order of a `Map` (a replaced key keeps its place; a new key goes last).
 */

const REMOVED: unique symbol = Symbol("removed");

/**
 * Layers are folded into the base at a sixteenth of the map (at least 256
 * entries): a change copies the layer, a fold copies the whole map, and this
 * keeps both small for single messages as well as for pages of 50 or 100.
 */
const MIN_FOLD = 256;
const foldSize = (size: number) => Math.max(MIN_FOLD, size >> 4);

export class LayeredMap<K, V> implements ReadonlyMap<K, V> {
  private constructor(
    private readonly base: ReadonlyMap<K, V>,
    /** Keys of the base that were replaced (new value) or removed. */
    private readonly replaced: ReadonlyMap<K, V | typeof REMOVED>,
    /** Keys added after the base, in insertion order. */
    private readonly appended: ReadonlyMap<K, V>,
    readonly size: number,
  ) {}

  static from<K, V>(entries: ReadonlyMap<K, V> | Iterable<readonly [K, V]>): LayeredMap<K, V> {
    if (entries instanceof LayeredMap) return entries as LayeredMap<K, V>;
    const base = new Map<K, V>(entries as Iterable<readonly [K, V]>);
    return new LayeredMap(base, new Map(), new Map(), base.size);
  }

  get(key: K): V | undefined {
    if (this.appended.has(key)) return this.appended.get(key);
    if (this.replaced.has(key)) {
      const value = this.replaced.get(key);
      return value === REMOVED ? undefined : (value as V);
    }
    return this.base.get(key);
  }

  has(key: K): boolean {
    if (this.appended.has(key)) return true;
    if (this.replaced.has(key)) return this.replaced.get(key) !== REMOVED;
    return this.base.has(key);
  }

  /** A map with the key set to the value. */
  with(key: K, value: V): LayeredMap<K, V> {
    return this.withMany([[key, value]]);
  }

  /** A map with every entry set, in order. */
  withMany(entries: Iterable<readonly [K, V]>): LayeredMap<K, V> {
    const replaced = new Map(this.replaced);
    const appended = new Map(this.appended);
    let size = this.size;
    for (const [key, value] of entries) {
      if (appended.has(key)) {
        appended.set(key, value);
      } else if (this.base.has(key) && replaced.get(key) !== REMOVED) {
        replaced.set(key, value);
      } else {
        appended.set(key, value);
        size += 1;
      }
    }
    return new LayeredMap(this.base, replaced, appended, size).foldIfLarge();
  }

  /** A map without the key (the same map when the key is absent). */
  without(key: K): LayeredMap<K, V> {
    if (!this.has(key)) return this;
    const replaced = new Map(this.replaced);
    const appended = new Map(this.appended);
    if (appended.has(key)) appended.delete(key);
    else replaced.set(key, REMOVED);
    return new LayeredMap(this.base, replaced, appended, this.size - 1).foldIfLarge();
  }

  private foldIfLarge(): LayeredMap<K, V> {
    if (this.replaced.size + this.appended.size < foldSize(this.size)) return this;
    return new LayeredMap(new Map(this.entries()), new Map(), new Map(), this.size);
  }

  *entries(): MapIterator<[K, V]> {
    for (const entry of this.base) {
      const key = entry[0];
      if (this.replaced.has(key)) {
        const value = this.replaced.get(key);
        if (value !== REMOVED) yield [key, value as V];
      } else {
        yield entry as [K, V];
      }
    }
    yield* this.appended.entries();
  }

  *keys(): MapIterator<K> {
    for (const [key] of this.entries()) yield key;
  }

  *values(): MapIterator<V> {
    for (const [, value] of this.entries()) yield value;
  }

  [Symbol.iterator](): MapIterator<[K, V]> {
    return this.entries();
  }

  forEach(callback: (value: V, key: K, map: ReadonlyMap<K, V>) => void, thisArg?: unknown): void {
    for (const [key, value] of this.entries()) callback.call(thisArg, value, key, this);
  }
}
