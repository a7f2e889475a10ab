/**
 * Runs the loader's reactions like effects: each reaction has a key made of
 * what it depends on and runs when that key changes. A change made while the
 * reactions run (a store update, an action that feeds new inputs) schedules
 * one more pass instead of nesting.
 */
export class Triggers {
  private readonly keys = new Map<string, string>();
  private running = false;
  private again = false;

  /** True (and remembers the key) when `key` differs from the last key of `name`. */
  changed(name: string, key: string): boolean {
    if (this.keys.get(name) === key) return false;
    this.keys.set(name, key);
    return true;
  }

  forget(name: string): void {
    this.keys.delete(name);
  }

  clear(): void {
    this.keys.clear();
  }

  /** Runs `pass` until no change arrived during it, or until `stopped` says so. */
  run(pass: () => void, stopped: () => boolean): void {
    if (this.running) {
      this.again = true;
      return;
    }
    this.running = true;
    try {
      do {
        this.again = false;
        pass();
      } while (this.again && !stopped());
    } finally {
      this.running = false;
    }
  }
}
